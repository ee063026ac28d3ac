#include "BrellinUI/Foundation/TintText.h"

#include <cmath>

namespace brellin::ui {

namespace {

double linear(double component) {
    return component <= 0.04045 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

}  // namespace

double relativeLuminance(double red, double green, double blue) {
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

bool wantsDarkText(double red, double green, double blue) {
    // White's contrast on the tint, (1 + 0.05) / (L + 0.05), falls under 3
    // above L = 0.3.
    return (1.05 / (relativeLuminance(red, green, blue) + 0.05)) < 3.0;
}

}  // namespace brellin::ui
