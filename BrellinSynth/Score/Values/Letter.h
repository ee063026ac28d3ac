#pragma once
// The letter of a spelled pitch, C to B, with its semitones above C.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellin {

class Letter {
public:
    enum class Case : std::uint8_t { c, d, e, f, g, a, b };

    constexpr Letter(Case value) noexcept : _value(value) {}

    static const Letter c, d, e, f, g, a, b;
    /// C to B.
    static constexpr std::array<Letter, 7> allCases() noexcept;

    constexpr Case value() const noexcept { return _value; }
    /// 0, 2, 4, 5, 7, 9, 11.
    constexpr int semitones() const noexcept {
        constexpr int table[] = {0, 2, 4, 5, 7, 9, 11};
        return table[static_cast<int>(_value)];
    }
    /// "C" ... "B".
    constexpr std::string_view stepName() const noexcept { return std::string_view("CDEFGAB").substr(static_cast<std::size_t>(_value), 1); }

    friend constexpr bool operator==(Letter, Letter) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

private:
    Case _value;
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
