#pragma once
// The rules of a pedal face's look that need no widget: the face colour a
// kind's display name gives, and the flip of a two-state parameter that the
// bypass footswitch and toggle buttons share.
#include <string_view>

namespace brellin {
class UIParamNode;
}

namespace fuzzmoor::ui {

/// sRGB components in 0...1, opaque.
struct FaceColor {
    double red;
    double green;
    double blue;
    friend bool operator==(const FaceColor&, const FaceColor&) = default;
};

/// Every kind without a colour of its own, and any other text.
inline constexpr FaceColor defaultFaceColor{0.36, 0.36, 0.38};

/// The face colour of the kind whose display name is exactly `displayName`
/// (case and blanks matter); the default grey for any other name. Any thread.
FaceColor pedalFaceColor(std::string_view displayName);

/// What a flip writes over `value`: 1 below 0.5, else 0 (0.5 and NaN give 0).
double toggledValue(double value);
/// Writes the flip of the node's value to it. Records no undo step.
void toggleNode(brellin::UIParamNode& node);

}  // namespace fuzzmoor::ui
