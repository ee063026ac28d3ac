#pragma once
// What the notation symbol of a note division is made of, and where each
// part sits, in the glyph's design space: 18 x 26 units, y down. The glyph
// view draws exactly this; nothing here needs a widget.
#include "BrellinFuzzmoor/Pedals/TempoSync.h"

namespace fuzzmoor::ui {

struct NoteGlyphShape {
    bool filledHead;
    bool stem;
    int flags;
    bool dotted;
    bool triplet;
    friend bool operator==(const NoteGlyphShape&, const NoteGlyphShape&) = default;
};

NoteGlyphShape noteGlyphShape(NoteDivision division);

/// A rectangle in design units.
struct GlyphRect {
    double left;
    double top;
    double width;
    double height;
    friend bool operator==(const GlyphRect&, const GlyphRect&) = default;
};

namespace noteGlyph {
inline constexpr double width = 18.0;
inline constexpr double height = 26.0;
/// The stem: x, from its bottom to its top, and its width.
inline constexpr double stemX = 10.5;
inline constexpr double stemBottom = 19.0;
inline constexpr double stemTop = 8.0;
inline constexpr double stemWidth = 1.3;
/// Each flag curves from (stemX, y) to (flagEndX, y + flagDrop), its control point at (flagEndX, y).
inline constexpr double flagEndX = 16.0;
inline constexpr double flagDrop = 6.0;
inline constexpr double flagWidth = 1.5;
/// A hollow head's outline.
inline constexpr double headOutlineWidth = 1.5;
/// The triplet bracket's line width, its height, and the "3" at its middle.
inline constexpr double bracketWidth = 1.0;
inline constexpr double bracketTop = 4.0;
inline constexpr double bracketFoot = 6.0;
inline constexpr double tripletTextSize = 6.0;
}  // namespace noteGlyph

/// Half the head's width: 4.3 beside a stem, 5 for the stemless whole note.
double noteHeadHalfWidth(const NoteGlyphShape& shape);
/// The ellipse of the head, centred on (6.5, 19).
GlyphRect noteHeadRect(const NoteGlyphShape& shape);
/// The square the dot of a dotted note is inscribed in.
GlyphRect noteDotRect(const NoteGlyphShape& shape);
/// The top of flag `index` (0 first), on the stem.
double noteFlagY(int index);

/// The design space's scale in a canvas: the smaller of the two axes' ratios,
/// applied to both about the top-left corner; 0 for an empty canvas.
double noteGlyphScale(double canvasWidth, double canvasHeight);

}  // namespace fuzzmoor::ui
