#include "app/GtkGaugeStyle.h"

#include <wx/gauge.h>

#ifdef __WXGTK3__
#include <gtk/gtk.h>
#endif

void ApplyGtkGaugeStyle(wxGauge& gauge)
{
#ifdef __WXGTK3__
    auto* const widget = static_cast<GtkWidget*>(gauge.GetHandle());
    if (!widget)
        return;
    // Both the trough and the bar in it need the height: the theme gives
    // them a few pixels, centred in the gauge.
    const wxString css = wxString::Format(
        "progressbar, progressbar trough, progressbar progress {"
        " min-height: %dpx; padding: 0; margin: 0; border: none; border-radius: 0;"
        " box-shadow: none; background-image: none; }"
        "progressbar trough { background-color: %s; }"
        "progressbar progress { background-color: %s; }",
        gauge.GetSize().GetHeight(), gauge.GetBackgroundColour().GetAsString(wxC2S_HTML_SYNTAX),
        gauge.GetForegroundColour().GetAsString(wxC2S_HTML_SYNTAX));
    GtkCssProvider* const provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.utf8_str(), -1, nullptr);
    // Above the toolkit's own colour rule for the widget, which GTK applies
    // to the gauge's frame only.
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The widget's style context keeps its own reference.
    g_object_unref(provider);
#else
    (void)gauge;
#endif
}
