#pragma once
// Which text a tinted button carries, apart from any widget: white while it
// keeps the 3:1 contrast a control's label needs on the tint, dark text on
// the bright tints (orange, yellow, the meters' green) where white washes out.
// The style paints the face a little lighter than the tint, so the choice is
// made on the tint's own luminance and errs towards dark text.

namespace brellin::ui {

/// The relative luminance (0 black ... 1 white) of an sRGB colour whose
/// components are 0...1.
double relativeLuminance(double red, double green, double blue);

/// True when dark text reads better than white on a tint of these sRGB
/// components: white's contrast on it is under 3:1.
bool wantsDarkText(double red, double green, double blue);

}  // namespace brellin::ui
