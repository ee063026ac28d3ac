#pragma once
// The geometry of a pedal face that needs no widget: how wide a face is,
// how its knobs fall into rows, and whether a lone selector stands beside
// the footswitch. Every number is in pixels, one point of the design each.
#include <vector>

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

/// Padding on every side of a face's content.
inline constexpr int facePadding = 14;
/// The width every face knob takes in its row.
inline constexpr int faceKnobWidth = 68;
/// Between the knobs of a full row, and of a row that holds fewer.
inline constexpr int fullKnobRowSpacing = 10;
inline constexpr int shortKnobRowSpacing = 24;
/// A looper's face per width unit.
inline constexpr int looperUnitWidth = 220;

/// What a face's width is decided by.
struct FaceFacts {
    int widthUnits = 1;
    /// Selectors in the selector row: none when the only one stands beside the footswitch.
    int shownSelectors = 0;
    int switches = 0;
    int sliders = 0;
    bool looper = false;
    friend bool operator==(const FaceFacts&, const FaceFacts&) = default;
};

/// Knobs per full row: 4 for a face of two units or more, else 3.
int faceColumns(int widthUnits);
/// The face's fixed width, its padding included.
int faceWidth(const FaceFacts& facts);
/// A face without a Mix knob shows its one selector, when it has exactly
/// one, at the right of the footswitch in the Mix knob's place.
bool hasInlineSelector(bool showsMixControl, int selectorCount);
/// The facts of `pedal` as its lists read now.
FaceFacts faceFactsOf(const Pedal& pedal);

/// How many knobs each row holds: full rows of `columns`, the rest last.
std::vector<int> knobRowSizes(int knobCount, int columns);
/// A full row is spaced tighter than a short one.
int knobRowSpacing(int rowSize, int columns);

}  // namespace fuzzmoor::ui
