#include "app/GtkOwnDialogs.h"

#ifdef __WXGTK__
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#endif

void CancelGtkOwnDialogs(const std::vector<WXWidget>& known)
{
#ifdef __WXGTK__
    struct Unref
    {
        void operator()(GtkWidget* widget) const { g_object_unref(widget); }
    };
    struct Found
    {
        // Held, because an answer may destroy a dialog still to be answered.
        std::unique_ptr<GtkWidget, Unref> dialog;
        int depth; // how many windows it is transient for, one over the other
    };
    std::vector<Found> found;
    GList* const toplevels = gtk_window_list_toplevels();
    const int windows = int(g_list_length(toplevels));
    for (GList* item = toplevels; item; item = item->next)
    {
        auto* const window = GTK_WINDOW(item->data);
        auto* const widget = GTK_WIDGET(window);
        if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(widget) ||
            !gtk_window_get_modal(window) ||
            std::find(known.begin(), known.end(), widget) != known.end())
            continue;
        int depth = 0;
        // Bounded: GTK does not refuse a loop of transient windows.
        for (GtkWindow* parent = gtk_window_get_transient_for(window); parent && depth < windows;
             parent = gtk_window_get_transient_for(parent))
            ++depth;
        found.push_back(
            {std::unique_ptr<GtkWidget, Unref>(GTK_WIDGET(g_object_ref(widget))), depth});
    }
    g_list_free(toplevels);
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.depth > b.depth; });
    for (const Found& each : found)
        gtk_dialog_response(GTK_DIALOG(each.dialog.get()), GTK_RESPONSE_CANCEL);
#else
    (void)known;
#endif
}
