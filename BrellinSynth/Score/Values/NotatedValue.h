#pragma once
// Writing a length with the note values of common notation: the table of
// note types (breve down to 64th), the exact lookup of a length's type and
// dots, and the greedy split of a length into tied values. Free functions
// below the score model, which fills gaps and pads parts with these pieces.
#include "BrellinSynth/Score/Values/Fraction.h"
#include "BrellinSynth/Score/Values/NoteDuration.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace brellin {

/// One row of the note-type table: a type's undotted length and its name.
struct NoteTypeRow {
    Fraction length;
    std::string_view typeName;
};

/// A note type with its dots (0, 1 or 2).
struct NotatedType {
    std::string_view typeName;
    int dots;
    friend constexpr bool operator==(const NotatedType&, const NotatedType&) = default;
};

/// One written piece of a length: its exact length, type name and dots. A
/// piece shorter than a 64th keeps its own length under the "64th" name.
struct NotatedValue {
    Fraction length;
    std::string_view typeName;
    int dots;
    friend constexpr bool operator==(const NotatedValue&, const NotatedValue&) = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(length.hashValue()).add(typeName).add(dots).value(); }
};

/// breve 8, whole 4, half 2, quarter 1, eighth 1/2, 16th 1/4, 32nd 1/8, 64th 1/16.
const std::array<NoteTypeRow, 8>& musicXMLNoteTypes() noexcept;

/// The first type and dot count (two dots, then one, then none, over the
/// table in order) whose length is exactly `length`; absent when none is.
std::optional<NotatedType> musicXMLNoteType(Fraction length) noexcept;
/// A `beats` duration is first put on a 1/1024 grid of the quarter; one that
/// is not finite or does not fit 64 bits on that grid has no type.
std::optional<NotatedType> musicXMLNoteType(const NoteDuration& duration) noexcept;

/// The length as tied values, longest first, at most 64 of them (whatever
/// remains after the 64th piece is dropped: callers that must cover a whole
/// length split the remainder again). A length of zero or below gives one
/// piece of that length, typed by the lookup, else as a plain quarter.
std::vector<NotatedValue> tiedNoteValues(Fraction length);

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::NotatedValue);
