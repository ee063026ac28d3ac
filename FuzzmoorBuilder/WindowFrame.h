#pragma once
// Where the main window sits once shown: near the top left of the screen's
// free area, most of its height, never wider than it was made nor narrower
// than its content allows. Integer rectangles, apart from Qt.
namespace fuzzmoor {

struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};

/// The main window's frame on a screen whose free area (without panels and
/// docks) is `available`: 0.88 of its height, rounded; the width 140 less
/// than the area's, at most 1400 and at least 936 (the window's minimum);
/// 100 from the area's left edge and its top edge on the area's top.
WindowRect fittedWindowFrame(const WindowRect& available);

}  // namespace fuzzmoor
