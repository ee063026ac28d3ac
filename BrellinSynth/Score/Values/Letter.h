#pragma once
// The letter of a spelled pitch, C to B, with its semitones above C.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellin {

/// The cases of Letter, in order.
enum class LetterCase : std::uint8_t { c, d, e, f, g, a, b };

class Letter : public CaseValue<LetterCase> {
public:
    using CaseValue::CaseValue;

    static const Letter c, d, e, f, g, a, b;
    /// C to B.
    static constexpr std::array<Letter, 7> allCases() noexcept;

    /// 0, 2, 4, 5, 7, 9, 11.
    constexpr int semitones() const noexcept {
        constexpr int table[] = {0, 2, 4, 5, 7, 9, 11};
        return table[static_cast<int>(_value)];
    }
    /// "C" ... "B".
    constexpr std::string_view stepName() const noexcept { return std::string_view("CDEFGAB").substr(static_cast<std::size_t>(_value), 1); }
};

inline constexpr Letter Letter::c{Case::c};
inline constexpr Letter Letter::d{Case::d};
inline constexpr Letter Letter::e{Case::e};
inline constexpr Letter Letter::f{Case::f};
inline constexpr Letter Letter::g{Case::g};
inline constexpr Letter Letter::a{Case::a};
inline constexpr Letter Letter::b{Case::b};

constexpr std::array<Letter, 7> Letter::allCases() noexcept { return {c, d, e, f, g, a, b}; }

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::Letter);
