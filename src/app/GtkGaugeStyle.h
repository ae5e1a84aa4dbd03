#pragma once

class wxGauge;

// GTK 3 draws a gauge in its theme's colours, as a thin bar, whatever colours
// the window gives it. This styles the gauge's own GTK widget so that the bar
// fills the gauge's height in its foreground colour on its background colour.
// Elsewhere it does nothing.
void ApplyGtkGaugeStyle(wxGauge& gauge);
