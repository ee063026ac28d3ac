/*
 * Gives the parts and measurements of a note symbol: a table maps each note division to its head,
 * stem, flags, dot and triplet mark, and small functions place those parts in the glyph's own
 * units. The caller multiplies by noteGlyphScale to fit them to a canvas.
 */
#include "BrellinFuzzmoorUI/Faces/NoteGlyphShape.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace fuzzmoor::ui {
namespace {

// In case order: whole, dotted half, half, dotted quarter, quarter, dotted
// eighth, quarter triplet, eighth, eighth triplet, sixteenth, sixteenth triplet.
constexpr std::array<NoteGlyphShape, NoteDivision::caseCount> shapes{{
    {.filledHead = false, .stem = false, .flags = 0, .dotted = false, .triplet = false},
    {.filledHead = false, .stem = true, .flags = 0, .dotted = true, .triplet = false},
    {.filledHead = false, .stem = true, .flags = 0, .dotted = false, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 0, .dotted = true, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 0, .dotted = false, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 1, .dotted = true, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 0, .dotted = false, .triplet = true},
    {.filledHead = true, .stem = true, .flags = 1, .dotted = false, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 1, .dotted = false, .triplet = true},
    {.filledHead = true, .stem = true, .flags = 2, .dotted = false, .triplet = false},
    {.filledHead = true, .stem = true, .flags = 2, .dotted = false, .triplet = true},
}};

constexpr double headCentreX = 6.5;
constexpr double headTop = 16.0;
constexpr double headHeight = 6.0;
constexpr double dotOffset = 8.8;  // from the head's half-width to the dot's left edge
constexpr double dotTop = 17.5;
constexpr double dotSide = 3.0;
constexpr double flagSpacing = 3.5;

}  // namespace

// The division's numeric value is the index, so the table rows must keep the order of its cases.
NoteGlyphShape noteGlyphShape(NoteDivision division) {
    return shapes[static_cast<std::size_t>(static_cast<NoteDivision::Value>(division))];
}

double noteHeadHalfWidth(const NoteGlyphShape& shape) { return shape.stem ? 4.3 : 5.0; }

// The head stays centred on 6.5: with a stem it runs from 2.2 to 10.8, without one from 1.5 to
// 11.5.
GlyphRect noteHeadRect(const NoteGlyphShape& shape) {
    const double rx = noteHeadHalfWidth(shape);
    return {headCentreX - rx, headTop, 2.0 * rx, headHeight};
}

// With a stem the dot starts at 4.3 + 8.8 = 13.1, 2.3 past the head's edge; its middle, 19, is the
// head's too.
GlyphRect noteDotRect(const NoteGlyphShape& shape) {
    return {noteHeadHalfWidth(shape) + dotOffset, dotTop, dotSide, dotSide};
}

double noteFlagY(int index) { return noteGlyph::stemTop + flagSpacing * index; }

double noteGlyphScale(double canvasWidth, double canvasHeight) {
    // The tighter side decides, so the whole glyph fits undistorted.
    const double scale = std::min(canvasWidth / noteGlyph::width, canvasHeight / noteGlyph::height);
    // An empty or negative canvas gives 0 rather than a mirrored glyph.
    return scale > 0.0 ? scale : 0.0;
}

}  // namespace fuzzmoor::ui
