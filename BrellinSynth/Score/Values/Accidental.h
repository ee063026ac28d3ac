#pragma once
// The accidental of a written note, in quarter-tone steps from a double flat
// to a double sharp. Every member follows from the case alone.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// In order of rising alteration.
enum class AccidentalCase : std::uint8_t {
        doubleFlat, threeQuarterFlat, flat, quarterFlat, natural, quarterSharp, sharp, threeQuarterSharp, doubleSharp,
    };

class Accidental : public CaseValue<AccidentalCase> {
public:
    using CaseValue::CaseValue;

    static const Accidental doubleFlat, threeQuarterFlat, flat, quarterFlat, natural, quarterSharp, sharp,
        threeQuarterSharp, doubleSharp;

    static constexpr double centsPerSemitone = 100.0;
    /// All nine, from doubleFlat to doubleSharp.
    static constexpr std::array<Accidental, 9> allCases() noexcept;

    /// The first case, from doubleFlat to doubleSharp, whose semitones lie
    /// within 1e-6 of `semitones`; absent when none does (NaN included).
    static constexpr std::optional<Accidental> fromSemitones(double semitones) noexcept;

    /// -2.0 ... 2.0 in steps of 0.5.
    constexpr double semitones() const noexcept { return 0.5 * (static_cast<int>(_value) - 4); }
    /// semitones × 100, rounded half away from zero.
    int cents() const noexcept { return static_cast<int>(roundHalfAwayFromZero(semitones() * centsPerSemitone)); }
    /// True for the cases an odd number of quarter tones away from natural.
    constexpr bool isQuarterTone() const noexcept { return static_cast<int>(_value) % 2 == 1; }
    /// The display text, UTF-8: "𝄫", "♭d", "♭", "♭q", "" (natural), "♯q", "♯",
    /// "♯d", "𝄪". The quarter-tone glyphs are the sign followed by "q" for a
    /// quarter tone and "d" for three.
    constexpr std::string_view glyph() const noexcept;
    /// The same text, under the name the pitch spelling gives it.
    constexpr std::string_view symbol() const noexcept { return glyph(); }
};

inline constexpr Accidental Accidental::doubleFlat{Case::doubleFlat};
inline constexpr Accidental Accidental::threeQuarterFlat{Case::threeQuarterFlat};
inline constexpr Accidental Accidental::flat{Case::flat};
inline constexpr Accidental Accidental::quarterFlat{Case::quarterFlat};
inline constexpr Accidental Accidental::natural{Case::natural};
inline constexpr Accidental Accidental::quarterSharp{Case::quarterSharp};
inline constexpr Accidental Accidental::sharp{Case::sharp};
inline constexpr Accidental Accidental::threeQuarterSharp{Case::threeQuarterSharp};
inline constexpr Accidental Accidental::doubleSharp{Case::doubleSharp};

constexpr std::array<Accidental, 9> Accidental::allCases() noexcept {
    return {doubleFlat, threeQuarterFlat, flat, quarterFlat, natural, quarterSharp, sharp, threeQuarterSharp, doubleSharp};
}

constexpr std::optional<Accidental> Accidental::fromSemitones(double semitones) noexcept {
    for (const Accidental accidental : allCases()) {
        const double difference = accidental.semitones() - semitones;
        if (difference <= 1e-6 && difference >= -1e-6) return accidental;
    }
    return std::nullopt;
}

constexpr std::string_view Accidental::glyph() const noexcept {
    switch (_value) {
        case Case::doubleFlat: return "\xF0\x9D\x84\xAB";    // U+1D12B
        case Case::threeQuarterFlat: return "\xE2\x99\xAD" "d";  // U+266D, d
        case Case::flat: return "\xE2\x99\xAD";              // U+266D
        case Case::quarterFlat: return "\xE2\x99\xAD" "q";
        case Case::natural: return "";
        case Case::quarterSharp: return "\xE2\x99\xAF" "q";  // U+266F, q
        case Case::sharp: return "\xE2\x99\xAF";
        case Case::threeQuarterSharp: return "\xE2\x99\xAF" "d";
        case Case::doubleSharp: return "\xF0\x9D\x84\xAA";   // U+1D12A
    }
    return "";
}

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Accidental);
