/*
 * Holds a key as a checked fifths count plus a mode, both set together by one constructor. The
 * mode converts to and from its lower-case text, and that same text feeds the hashes of both
 * types. The thirty named keys are compile-time constants built through the checking constructor,
 * so the definitions below the class depend on their order: mode constants, then constructor, then
 * keys.
 */
#pragma once
// A key: how many fifths from C (flats below zero, sharps above, -7...7) and
// whether it is major or minor. The score model stores it and the MusicXML
// reader and writers carry it.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// The cases of KeySignature::Mode.
enum class KeySignatureModeCase : std::uint8_t { major, minor };

class KeySignature {
public:
    class Mode : public CaseValue<KeySignatureModeCase> {
    public:
        using CaseValue::CaseValue;

        // Only declared here, because Mode is still incomplete inside its own body; the values are
        // defined after the enclosing class. The key constants below follow the same pattern.
        static const Mode major, minor;

        /// "major" or "minor", exactly as written (case-sensitive); absent
        /// for any other text.
        static constexpr std::optional<Mode> fromRawValue(std::string_view text) noexcept {
            if (text == "major") return Mode(Case::major);
            if (text == "minor") return Mode(Case::minor);
            return std::nullopt;
        }

        // The inverse of fromRawValue(): reading the returned text gives the same mode back.
        // Whatever is not major is written as "minor", so a third case would need its own branch
        // here and in fromRawValue().
        constexpr std::string_view rawValue() const noexcept { return _value == Case::major ? "major" : "minor"; }

        // Hashes the text instead of the case's number, so reordering the enumerators leaves the
        // hash input unchanged.
        std::size_t hashValue() const noexcept { return ValueHasher().add(rawValue()).value(); }
    };

    /// Fifths outside -7...7 stop the program.
    constexpr KeySignature(int fifths, Mode mode);

    // Fifths 0 ... 7, then -1 ... -7.
    static const KeySignature cMajor, gMajor, dMajor, aMajor, eMajor, bMajor, fSharpMajor, cSharpMajor, fMajor,
        bFlatMajor, eFlatMajor, aFlatMajor, dFlatMajor, gFlatMajor, cFlatMajor;
    // Listed in the same order as the major keys, so each minor key stands at the place of its
    // relative major: D minor and F major are both ninth, with -1.
    static const KeySignature aMinor, eMinor, bMinor, fSharpMinor, cSharpMinor, gSharpMinor, dSharpMinor,
        aSharpMinor, dMinor, gMinor, cMinor, fMinor, bFlatMinor, eFlatMinor, aFlatMinor;

    constexpr int fifths() const noexcept { return _fifths; }
    constexpr Mode mode() const noexcept { return _mode; }

    // Compares both fields as stored. C major and A minor differ although both have 0 fifths, and
    // so do F sharp major (6) and G flat major (-6), which sound alike.
    friend constexpr bool operator==(const KeySignature&, const KeySignature&) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(_fifths).add(_mode.rawValue()).value(); }

private:
    // Defined in the .cpp, which keeps the message building and its includes out of this header.
    [[noreturn]] static void fifthsFailure(int fifths);

    // Within -7...7 in every constructed key, since the constructor does not return otherwise.
    int _fifths;
    Mode _mode;
};

// These two must stay above the key constants, whose constant initialisers read them.
inline constexpr KeySignature::Mode KeySignature::Mode::major{Case::major};
inline constexpr KeySignature::Mode KeySignature::Mode::minor{Case::minor};

constexpr KeySignature::KeySignature(int fifths, Mode mode) : _fifths(fifths), _mode(mode) {
    // fifthsFailure() is not constexpr, so a constexpr key with, say, 8 fifths fails to compile,
    // while a run-time one stops the program.
    if (fifths < -7 || fifths > 7) [[unlikely]]
        fifthsFailure(fifths);
}

inline constexpr KeySignature KeySignature::cMajor{0, Mode::major};
inline constexpr KeySignature KeySignature::gMajor{1, Mode::major};
inline constexpr KeySignature KeySignature::dMajor{2, Mode::major};
inline constexpr KeySignature KeySignature::aMajor{3, Mode::major};
inline constexpr KeySignature KeySignature::eMajor{4, Mode::major};
inline constexpr KeySignature KeySignature::bMajor{5, Mode::major};
inline constexpr KeySignature KeySignature::fSharpMajor{6, Mode::major};
inline constexpr KeySignature KeySignature::cSharpMajor{7, Mode::major};
inline constexpr KeySignature KeySignature::fMajor{-1, Mode::major};
inline constexpr KeySignature KeySignature::bFlatMajor{-2, Mode::major};
inline constexpr KeySignature KeySignature::eFlatMajor{-3, Mode::major};
inline constexpr KeySignature KeySignature::aFlatMajor{-4, Mode::major};
inline constexpr KeySignature KeySignature::dFlatMajor{-5, Mode::major};
inline constexpr KeySignature KeySignature::gFlatMajor{-6, Mode::major};
inline constexpr KeySignature KeySignature::cFlatMajor{-7, Mode::major};
// A minor key has the fifths of the major key three semitones above it: C minor has -3, like E
// flat major.
inline constexpr KeySignature KeySignature::aMinor{0, Mode::minor};
inline constexpr KeySignature KeySignature::eMinor{1, Mode::minor};
inline constexpr KeySignature KeySignature::bMinor{2, Mode::minor};
inline constexpr KeySignature KeySignature::fSharpMinor{3, Mode::minor};
inline constexpr KeySignature KeySignature::cSharpMinor{4, Mode::minor};
inline constexpr KeySignature KeySignature::gSharpMinor{5, Mode::minor};
inline constexpr KeySignature KeySignature::dSharpMinor{6, Mode::minor};
inline constexpr KeySignature KeySignature::aSharpMinor{7, Mode::minor};
inline constexpr KeySignature KeySignature::dMinor{-1, Mode::minor};
inline constexpr KeySignature KeySignature::gMinor{-2, Mode::minor};
inline constexpr KeySignature KeySignature::cMinor{-3, Mode::minor};
inline constexpr KeySignature KeySignature::fMinor{-4, Mode::minor};
inline constexpr KeySignature KeySignature::bFlatMinor{-5, Mode::minor};
inline constexpr KeySignature KeySignature::eFlatMinor{-6, Mode::minor};
inline constexpr KeySignature KeySignature::aFlatMinor{-7, Mode::minor};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::KeySignature::Mode);
BRELLIN_VALUE_HASH(brellin::KeySignature);
