#include "BrellinSynth/Score/Values/NotatedValue.h"

#include <bit>
#include <cstdint>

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

// Every note is typed, so the type is read off the length's form instead of
// searched for: in 64ths of a quarter a candidate is 2^k (no dot), 3·2^k (one
// dot) or 7·2^k (two dots), its undotted type 4 (the 64th) to 512 (the breve)
// 64ths long. The candidates' lengths are distinct, so this finds the one
// the table would.
std::optional<NotatedType> musicXMLNoteType(Fraction length) noexcept {
    constexpr std::int64_t unitsPerQuarter = 64;
    constexpr std::int64_t longestUnits = 896;  // the double-dotted breve
    if (length.num() <= 0 || length.num() > longestUnits || unitsPerQuarter % length.den() != 0) return std::nullopt;
    const auto units = static_cast<std::uint64_t>(length.num() * (unitsPerQuarter / length.den()));
    const int shift = std::countr_zero(units);
    const std::uint64_t odd = units >> shift;
    const int dots = odd == 1 ? 0 : odd == 3 ? 1 : odd == 7 ? 2 : -1;
    if (dots < 0) return std::nullopt;
    const int undottedShift = shift + dots;  // log2 of the undotted type's 64ths
    constexpr int breveShift = 9;            // 512 64ths
    const int row = breveShift - undottedShift;
    if (row < 0 || row >= static_cast<int>(noteTypes.size())) return std::nullopt;
    return NotatedType{noteTypes[static_cast<std::size_t>(row)].typeName, dots};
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
