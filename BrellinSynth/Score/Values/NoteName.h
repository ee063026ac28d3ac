/*
 * Spelled note names as small constant values, with their pitch offsets worked out on demand. A
 * name stores only its letter and accidental; the exact offset is the sum of the two parts'
 * semitones, and the whole-number and rounded forms both start from that sum. Equality and hashing
 * use the spelling instead of the offset, so names that sound alike stay distinct. The constants
 * are declared inside the struct, defined after it, and then gathered into one array for callers
 * that need to go through them all.
 */
#pragma once
// A spelled note name: a letter and an accidental, quarter tones included.
// E sharp and F are different names for one sound.
#include "BrellinSynth/Score/Values/Accidental.h"
#include "BrellinSynth/Score/Values/Letter.h"
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace brellin {

struct NoteName {
    // The constants below fill these two members by position, so the letter must stay ahead of the
    // accidental.
    Letter letter;
    Accidental accidental;

    // One constant per letter and accidental: the letter, then the
    // accidental's name (cDoubleFlat ... bDoubleSharp).
    static const NoteName cDoubleFlat, cThreeQuarterFlat, cFlat, cQuarterFlat, cNatural, cQuarterSharp, cSharp, cThreeQuarterSharp, cDoubleSharp;
    // These can only be declared here, because NoteName is an incomplete type until its closing
    // brace; the constexpr definitions follow the struct.
    static const NoteName dDoubleFlat, dThreeQuarterFlat, dFlat, dQuarterFlat, dNatural, dQuarterSharp, dSharp, dThreeQuarterSharp, dDoubleSharp;
    static const NoteName eDoubleFlat, eThreeQuarterFlat, eFlat, eQuarterFlat, eNatural, eQuarterSharp, eSharp, eThreeQuarterSharp, eDoubleSharp;
    static const NoteName fDoubleFlat, fThreeQuarterFlat, fFlat, fQuarterFlat, fNatural, fQuarterSharp, fSharp, fThreeQuarterSharp, fDoubleSharp;
    static const NoteName gDoubleFlat, gThreeQuarterFlat, gFlat, gQuarterFlat, gNatural, gQuarterSharp, gSharp, gThreeQuarterSharp, gDoubleSharp;
    static const NoteName aDoubleFlat, aThreeQuarterFlat, aFlat, aQuarterFlat, aNatural, aQuarterSharp, aSharp, aThreeQuarterSharp, aDoubleSharp;
    static const NoteName bDoubleFlat, bThreeQuarterFlat, bFlat, bQuarterFlat, bNatural, bQuarterSharp, bSharp, bThreeQuarterSharp, bDoubleSharp;
    /// The 63 constants, letter by letter, each letter's in accidental order.
    static constexpr std::array<NoteName, 63> allCases() noexcept;

    /// Letter plus accidental in semitones above C, not reduced to an octave:
    /// B sharp is 12.0, C flat -1.0.
    constexpr double semitoneOffset() const noexcept { return letter.semitones() + accidental.semitones(); }
    /// The offset as a whole number; absent for the quarter-tone accidentals.
    constexpr std::optional<int> semitones() const noexcept {
        // This test has to come before the cast, which drops the fraction: C quarter-sharp at 0.5
        // and C quarter-flat at -0.5 would both turn into 0 and pass for C natural.
        if (accidental.isQuarterTone()) return std::nullopt;
        // The sum is whole here, so the cast loses nothing: D flat is 2 - 1 = 1. Results can lie
        // outside 0 to 11, as C flat gives -1.
        return static_cast<int>(semitoneOffset());
    }
    /// The offset rounded half away from zero: E three-quarter-flat is 3.
    int roundedSemitones() const noexcept { return static_cast<int>(roundHalfAwayFromZero(semitoneOffset())); }
    /// Step name and accidental symbol: "C♯", "B𝄫", "E".
    std::string displayName() const;

    // Compares letter and accidental, so C sharp and D flat differ though both have offset 1. To
    // compare by sound, compare the offsets.
    friend constexpr bool operator==(const NoteName&, const NoteName&) noexcept = default;
    std::size_t hashValue() const noexcept {
        // Hashes the same two parts that equality compares, so equal names hash equally. A part
        // added to the struct would enter the defaulted equality by itself, but would have to be
        // added here by hand.
        return ValueHasher().add(static_cast<int>(letter.value())).add(static_cast<int>(accidental.value())).value();
    }
};

// The lowest offset of the whole set, 0 - 2 = -2.
inline constexpr NoteName NoteName::cDoubleFlat{Letter::c, Accidental::doubleFlat};
// Offset -1.5, which rounds away from zero to -2, the same whole number as C double-flat.
inline constexpr NoteName NoteName::cThreeQuarterFlat{Letter::c, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::cFlat{Letter::c, Accidental::flat};
inline constexpr NoteName NoteName::cQuarterFlat{Letter::c, Accidental::quarterFlat};
inline constexpr NoteName NoteName::cNatural{Letter::c, Accidental::natural};
inline constexpr NoteName NoteName::cQuarterSharp{Letter::c, Accidental::quarterSharp};
inline constexpr NoteName NoteName::cSharp{Letter::c, Accidental::sharp};
inline constexpr NoteName NoteName::cThreeQuarterSharp{Letter::c, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::cDoubleSharp{Letter::c, Accidental::doubleSharp};
// Offset 2 - 2 = 0, the sound of C natural under another spelling.
inline constexpr NoteName NoteName::dDoubleFlat{Letter::d, Accidental::doubleFlat};
inline constexpr NoteName NoteName::dThreeQuarterFlat{Letter::d, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::dFlat{Letter::d, Accidental::flat};
inline constexpr NoteName NoteName::dQuarterFlat{Letter::d, Accidental::quarterFlat};
inline constexpr NoteName NoteName::dNatural{Letter::d, Accidental::natural};
inline constexpr NoteName NoteName::dQuarterSharp{Letter::d, Accidental::quarterSharp};
inline constexpr NoteName NoteName::dSharp{Letter::d, Accidental::sharp};
inline constexpr NoteName NoteName::dThreeQuarterSharp{Letter::d, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::dDoubleSharp{Letter::d, Accidental::doubleSharp};
// The E names run from 4 - 2 = 2 up to 4 + 2 = 6.
inline constexpr NoteName NoteName::eDoubleFlat{Letter::e, Accidental::doubleFlat};
inline constexpr NoteName NoteName::eThreeQuarterFlat{Letter::e, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::eFlat{Letter::e, Accidental::flat};
inline constexpr NoteName NoteName::eQuarterFlat{Letter::e, Accidental::quarterFlat};
inline constexpr NoteName NoteName::eNatural{Letter::e, Accidental::natural};
inline constexpr NoteName NoteName::eQuarterSharp{Letter::e, Accidental::quarterSharp};
// Offset 4 + 1 = 5, equal to F natural's, yet the two compare unequal.
inline constexpr NoteName NoteName::eSharp{Letter::e, Accidental::sharp};
inline constexpr NoteName NoteName::eThreeQuarterSharp{Letter::e, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::eDoubleSharp{Letter::e, Accidental::doubleSharp};
// Offset 5 - 2 = 3, the same as E flat.
inline constexpr NoteName NoteName::fDoubleFlat{Letter::f, Accidental::doubleFlat};
inline constexpr NoteName NoteName::fThreeQuarterFlat{Letter::f, Accidental::threeQuarterFlat};
// Offset 5 - 1 = 4, the same as E natural, as only one semitone separates E and F.
inline constexpr NoteName NoteName::fFlat{Letter::f, Accidental::flat};
inline constexpr NoteName NoteName::fQuarterFlat{Letter::f, Accidental::quarterFlat};
inline constexpr NoteName NoteName::fNatural{Letter::f, Accidental::natural};
inline constexpr NoteName NoteName::fQuarterSharp{Letter::f, Accidental::quarterSharp};
inline constexpr NoteName NoteName::fSharp{Letter::f, Accidental::sharp};
inline constexpr NoteName NoteName::fThreeQuarterSharp{Letter::f, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::fDoubleSharp{Letter::f, Accidental::doubleSharp};
// Offset 7 - 2 = 5, the same as F natural.
inline constexpr NoteName NoteName::gDoubleFlat{Letter::g, Accidental::doubleFlat};
inline constexpr NoteName NoteName::gThreeQuarterFlat{Letter::g, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::gFlat{Letter::g, Accidental::flat};
inline constexpr NoteName NoteName::gQuarterFlat{Letter::g, Accidental::quarterFlat};
inline constexpr NoteName NoteName::gNatural{Letter::g, Accidental::natural};
inline constexpr NoteName NoteName::gQuarterSharp{Letter::g, Accidental::quarterSharp};
inline constexpr NoteName NoteName::gSharp{Letter::g, Accidental::sharp};
inline constexpr NoteName NoteName::gThreeQuarterSharp{Letter::g, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::gDoubleSharp{Letter::g, Accidental::doubleSharp};
// Offset 9 - 2 = 7, the same as G natural.
inline constexpr NoteName NoteName::aDoubleFlat{Letter::a, Accidental::doubleFlat};
inline constexpr NoteName NoteName::aThreeQuarterFlat{Letter::a, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::aFlat{Letter::a, Accidental::flat};
inline constexpr NoteName NoteName::aQuarterFlat{Letter::a, Accidental::quarterFlat};
inline constexpr NoteName NoteName::aNatural{Letter::a, Accidental::natural};
inline constexpr NoteName NoteName::aQuarterSharp{Letter::a, Accidental::quarterSharp};
inline constexpr NoteName NoteName::aSharp{Letter::a, Accidental::sharp};
// Offset 9 + 1.5 = 10.5, which rounds up to 11, while semitones() gives no value.
inline constexpr NoteName NoteName::aThreeQuarterSharp{Letter::a, Accidental::threeQuarterSharp};
inline constexpr NoteName NoteName::aDoubleSharp{Letter::a, Accidental::doubleSharp};
// Offset 11 - 2 = 9, the same as A natural.
inline constexpr NoteName NoteName::bDoubleFlat{Letter::b, Accidental::doubleFlat};
inline constexpr NoteName NoteName::bThreeQuarterFlat{Letter::b, Accidental::threeQuarterFlat};
inline constexpr NoteName NoteName::bFlat{Letter::b, Accidental::flat};
inline constexpr NoteName NoteName::bQuarterFlat{Letter::b, Accidental::quarterFlat};
inline constexpr NoteName NoteName::bNatural{Letter::b, Accidental::natural};
inline constexpr NoteName NoteName::bQuarterSharp{Letter::b, Accidental::quarterSharp};
// Offset 11 + 1 = 12: the sound of the next C up, since offsets are not wrapped at the octave.
inline constexpr NoteName NoteName::bSharp{Letter::b, Accidental::sharp};
inline constexpr NoteName NoteName::bThreeQuarterSharp{Letter::b, Accidental::threeQuarterSharp};
// The highest offset of the set, 11 + 2 = 13.
inline constexpr NoteName NoteName::bDoubleSharp{Letter::b, Accidental::doubleSharp};

// Defined after the constants because a constant expression can only read them once they have
// their initializers.
constexpr std::array<NoteName, 63> NoteName::allCases() noexcept {
    // Seven letters with nine accidentals each give the 63 entries. The size is fixed in the
    // return type: an extra name would not compile, but a dropped one would leave a
    // value-initialized entry at the end without an error. The letters run from C to B, so offsets
    // do not rise steadily across rows: C double-sharp, 2, is followed by D double-flat, 0.
    return {
        cDoubleFlat, cThreeQuarterFlat, cFlat, cQuarterFlat, cNatural, cQuarterSharp, cSharp, cThreeQuarterSharp, cDoubleSharp,
        dDoubleFlat, dThreeQuarterFlat, dFlat, dQuarterFlat, dNatural, dQuarterSharp, dSharp, dThreeQuarterSharp, dDoubleSharp,
        eDoubleFlat, eThreeQuarterFlat, eFlat, eQuarterFlat, eNatural, eQuarterSharp, eSharp, eThreeQuarterSharp, eDoubleSharp,
        fDoubleFlat, fThreeQuarterFlat, fFlat, fQuarterFlat, fNatural, fQuarterSharp, fSharp, fThreeQuarterSharp, fDoubleSharp,
        gDoubleFlat, gThreeQuarterFlat, gFlat, gQuarterFlat, gNatural, gQuarterSharp, gSharp, gThreeQuarterSharp, gDoubleSharp,
        aDoubleFlat, aThreeQuarterFlat, aFlat, aQuarterFlat, aNatural, aQuarterSharp, aSharp, aThreeQuarterSharp, aDoubleSharp,
        bDoubleFlat, bThreeQuarterFlat, bFlat, bQuarterFlat, bNatural, bQuarterSharp, bSharp, bThreeQuarterSharp, bDoubleSharp,
    };
}

}  // namespace brellin

// Stands outside the namespace, so the type is named in full.
BRELLIN_VALUE_HASH(brellin::NoteName);
