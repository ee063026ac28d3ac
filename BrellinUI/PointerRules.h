#pragma once
// The mouse tracker's rules, apart from Qt and X11: a pointer position on
// the desktop as a share of the primary screen (y flipped: 0 at the bottom),
// and the left button in an X11 button mask.
#include <optional>

namespace brellin::ui {

/// A screen's rectangle on the desktop: origin at its top left, y downward.
struct ScreenRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct PointerShare {
    double x = 0.5;
    double y = 0.5;
    friend bool operator==(const PointerShare&, const PointerShare&) = default;
};

/// The pointer at desktop (`globalX`, `globalY`) as shares of `screen`: 0 at
/// its left and bottom edges, 1 at its right and top ones, held to 0...1 (a
/// pointer on another screen reads as the nearest edge). None for a screen
/// without area or of no finite size, and for a position that is no number.
std::optional<PointerShare> pointerShare(double globalX, double globalY, const ScreenRect& screen);

/// X11's Button1Mask: the left button in a pointer's state mask.
inline constexpr unsigned x11LeftButtonMask = 1u << 8;

/// 1 while the mask holds the left button, else 0 (other buttons count for nothing).
double leftButtonFromMask(unsigned mask);

}  // namespace brellin::ui
