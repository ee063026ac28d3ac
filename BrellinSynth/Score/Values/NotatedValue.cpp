#include "BrellinSynth/Score/Values/NotatedValue.h"

namespace brellin {

namespace {

constexpr std::array<NoteTypeRow, 8> noteTypes = {{
    {Fraction(8), "breve"},
    {Fraction(4), "whole"},
    {Fraction(2), "half"},
    {Fraction(1), "quarter"},
    {Fraction(1, 2), "eighth"},
    {Fraction(1, 4), "16th"},
    {Fraction(1, 8), "32nd"},
    {Fraction(1, 16), "64th"},
}};

/// Every type with two dots, one dot and none, in lookup order: strictly
/// decreasing length, from the double-dotted breve (14) to the 64th (1/16).
constexpr std::array<NotatedValue, 24> candidates = [] {
    constexpr std::array<Fraction, 3> dotFactors = {Fraction(7, 4), Fraction(3, 2), Fraction(1)};
    std::array<NotatedValue, 24> all{};
    std::size_t i = 0;
    for (const NoteTypeRow& row : noteTypes)
        for (int dots = 2; dots >= 0; --dots)
            all[i++] = {row.length * dotFactors[static_cast<std::size_t>(2 - dots)], row.typeName, dots};
    return all;
}();

constexpr std::size_t maximumPieces = 64;

}  // namespace

const std::array<NoteTypeRow, 8>& musicXMLNoteTypes() noexcept { return noteTypes; }

std::optional<NotatedType> musicXMLNoteType(Fraction length) noexcept {
    for (const NotatedValue& candidate : candidates)
        if (candidate.length == length) return NotatedType{candidate.typeName, candidate.dots};
    return std::nullopt;
}

std::optional<NotatedType> musicXMLNoteType(const NoteDuration& duration) noexcept {
    if (const std::optional<Fraction> exact = duration.exactFraction()) return musicXMLNoteType(*exact);
    const std::optional<std::int64_t> onGrid = roundedToInt64(duration.quarterBeats() * 1024.0);
    if (!onGrid) return std::nullopt;
    const std::optional<Fraction> length = Fraction::checkedMake(*onGrid, 1024);
    if (!length) return std::nullopt;
    return musicXMLNoteType(*length);
}

std::vector<NotatedValue> tiedNoteValues(Fraction length) {
    std::vector<NotatedValue> pieces;
    Fraction remaining = length;
    while (remaining > Fraction::zero && pieces.size() < maximumPieces) {
        const NotatedValue* fit = nullptr;
        for (const NotatedValue& candidate : candidates) {
            if (candidate.length <= remaining) {
                fit = &candidate;
                break;
            }
        }
        if (fit != nullptr) {
            pieces.push_back(*fit);
            remaining -= fit->length;
        } else {
            pieces.push_back({remaining, "64th", 0});
            remaining = Fraction::zero;  // remaining - 1/16 is below zero here
        }
    }
    if (pieces.empty()) {
        const std::optional<NotatedType> type = musicXMLNoteType(length);
        pieces.push_back({length, type ? type->typeName : "quarter", type ? type->dots : 0});
    }
    return pieces;
}

}  // namespace brellin
