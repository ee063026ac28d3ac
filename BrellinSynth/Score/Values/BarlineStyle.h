#pragma once
// The look of the barline that ends a measure. Its raw value is its name
// ("double" and "short" keep their texts, though C++ spells the constants
// doubleBar and shortBar); MusicXML writes it as its bar-style text.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// The cases of BarlineStyle, in order.
enum class BarlineStyleCase : std::uint8_t { regular, doubleBar, final, heavy, dashed, dotted, tick, shortBar, invisible };

class BarlineStyle : public CaseValue<BarlineStyleCase> {
public:
    using CaseValue::CaseValue;

    static const BarlineStyle regular, doubleBar, final, heavy, dashed, dotted, tick, shortBar, invisible;
    /// All nine, in the order above.
    static constexpr std::array<BarlineStyle, 9> allCases() noexcept;

    /// The style whose raw value is exactly `text` (case-sensitive); absent
    /// for anything else.
    static constexpr std::optional<BarlineStyle> fromRawValue(std::string_view text) noexcept;

    /// "regular", "double", "final", "heavy", "dashed", "dotted", "tick", "short", "invisible".
    constexpr std::string_view rawValue() const noexcept {
        constexpr std::string_view texts[] = {"regular", "double", "final", "heavy",    "dashed",
                                              "dotted",  "tick",   "short", "invisible"};
        return texts[static_cast<int>(_value)];
    }
    /// As rawValue, except "light-light" for double, "light-heavy" for final
    /// and "none" for invisible.
    constexpr std::string_view musicXMLBarStyle() const noexcept {
        switch (_value) {
            case Case::doubleBar: return "light-light";
            case Case::final: return "light-heavy";
            case Case::invisible: return "none";
            default: return rawValue();
        }
    }

    std::size_t hashValue() const noexcept { return ValueHasher().add(rawValue()).value(); }
};

inline constexpr BarlineStyle BarlineStyle::regular{Case::regular};
inline constexpr BarlineStyle BarlineStyle::doubleBar{Case::doubleBar};
inline constexpr BarlineStyle BarlineStyle::final{Case::final};
inline constexpr BarlineStyle BarlineStyle::heavy{Case::heavy};
inline constexpr BarlineStyle BarlineStyle::dashed{Case::dashed};
inline constexpr BarlineStyle BarlineStyle::dotted{Case::dotted};
inline constexpr BarlineStyle BarlineStyle::tick{Case::tick};
inline constexpr BarlineStyle BarlineStyle::shortBar{Case::shortBar};
inline constexpr BarlineStyle BarlineStyle::invisible{Case::invisible};

constexpr std::array<BarlineStyle, 9> BarlineStyle::allCases() noexcept {
    return {regular, doubleBar, final, heavy, dashed, dotted, tick, shortBar, invisible};
}

constexpr std::optional<BarlineStyle> BarlineStyle::fromRawValue(std::string_view text) noexcept {
    for (const BarlineStyle style : allCases())
        if (style.rawValue() == text) return style;
    return std::nullopt;
}

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::BarlineStyle);
