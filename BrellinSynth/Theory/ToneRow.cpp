/*
 * Builds the forms of a row by arithmetic on bare pitch classes and turns the result back into
 * note names at the end. Each operation starts with toneRowPitchClasses, which rejects a bad row
 * and records how the row spells each class. The forms then combine inversion and transposition on
 * the classes, and respelled or spelled looks the names up in that record. The lookup relies on
 * the check having passed, since only then does each class have a name.
 */
#include "BrellinSynth/Theory/ToneRow.h"

#include "BrellinSynth/Theory/TheoryArithmetic.h"

#include <algorithm>
#include <utility>

namespace brellin {

namespace {

using Classes = std::array<int, 12>;

// Stands in for an empty spelling entry, which a row that passed toneRowPitchClasses does not
// have.
constexpr NoteName missingClass = NoteName::cNatural;

int modTwelve(std::int64_t value) { return static_cast<int>(floorModulo(value, 12)); }

NoteName spelled(const ToneRowClasses& row, int pitchClass) {
    return row.spelling[static_cast<std::size_t>(pitchClass)].value_or(missingClass);
}

// Mirrors around the first class: with p[0] = 2, a class 7 gives 4 - 7 = -3, which wraps to 9.
Classes inversionOf(const Classes& p) {
    Classes inverted{};
    for (std::size_t i = 0; i < 12; ++i) inverted[i] = modTwelve(2 * p[0] - p[i]);
    return inverted;
}

// Reducing the shift first keeps c + shift at 22 or less for any 64-bit amount; -1 becomes 11, so
// class 0 moves to 11.
Classes transposedBy(Classes classes, std::int64_t by) {
    const int shift = modTwelve(by);
    for (int& c : classes) c = (c + shift) % 12;
    return classes;
}

/// Twelve values of `make(0)` ... `make(11)`, for element types without a default.
template <class Make>
auto twelve(Make&& make) {
    return [&]<std::size_t... k>(std::index_sequence<k...>) {
        return std::array{make(k)...};
    }(std::make_index_sequence<12>());
}

PitchCollection respelled(const ToneRowClasses& row, const Classes& classes, bool reverse) {
    PitchCollection out;
    out.pitches.reserve(12);
    for (const int c : classes) out.pitches.push_back(Pitch::named(spelled(row, c), PitchCollection::toneRowOctave));
    if (reverse) std::reverse(out.pitches.begin(), out.pitches.end());
    return out;
}

}  // namespace

ToneRowClasses toneRowPitchClasses(const PitchCollection& row) {
    if (row.pitches.size() != 12)
        throw ToneRowError::notTwelveToneRow(static_cast<std::int64_t>(row.pitches.size()), row.distinctPitchClassCount());
    ToneRowClasses out{};
    for (std::size_t i = 0; i < 12; ++i) {
        const Pitch::Named* named = row.pitches[i].as<Pitch::Named>();
        if (named == nullptr) throw ToneRowError::nonNamedPitch(row.pitches[i]);
        out.classes[i] = theory::pitchClass(named->name);
        // A repeated class overwrites its own entry, so with twelve pitches some other class stays
        // empty and the count below falls short of twelve.
        out.spelling[static_cast<std::size_t>(out.classes[i])] = named->name;
    }
    const auto classCount = std::count_if(out.spelling.begin(), out.spelling.end(),
                                          [](const std::optional<NoteName>& name) { return name.has_value(); });
    if (classCount < 12) throw ToneRowError::notTwelveToneRow(12, classCount);
    return out;
}

bool isTwelveToneRow(const PitchCollection& row) {
    // Only a ToneRowError means "no"; any other exception passes through to the caller.
    try {
        toneRowPitchClasses(row);
        return true;
    } catch (const ToneRowError&) {
        return false;
    }
}

PitchCollection toneRowPrime(const PitchCollection& row) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    return respelled(classes, classes.classes, false);
}

PitchCollection toneRowRetrograde(const PitchCollection& row) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    return respelled(classes, classes.classes, true);
}

PitchCollection toneRowInversion(const PitchCollection& row) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    return respelled(classes, inversionOf(classes.classes), false);
}

PitchCollection toneRowRetrogradeInversion(const PitchCollection& row) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    // The inversion keeps the prime's first class in front, so the reversed result ends on it.
    return respelled(classes, inversionOf(classes.classes), true);
}

PitchCollection toneRowTransposed(const PitchCollection& row, std::int64_t by) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    return respelled(classes, transposedBy(classes.classes, by), false);
}

PitchCollection toneRowInversionTransposed(const PitchCollection& row, std::int64_t by) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    return respelled(classes, transposedBy(inversionOf(classes.classes), by), false);
}

std::array<std::array<NoteName, 12>, 12> toneRowMatrix(const PitchCollection& row) {
    const ToneRowClasses classes = toneRowPitchClasses(row);
    const Classes inversion = inversionOf(classes.classes);
    return twelve([&](std::size_t r) {
        // The shift carries the row's first class to the inversion's r-th: from 2 to 9 it is 7,
        // and 2 + 7 = 9 opens the line. The main diagonal therefore repeats the row's first class.
        const Classes line = transposedBy(classes.classes, inversion[r] - classes.classes[0]);
        return twelve([&](std::size_t c) { return spelled(classes, line[c]); });
    });
}

}  // namespace brellin
