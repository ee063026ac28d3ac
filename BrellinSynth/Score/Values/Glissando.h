#pragma once
// A line from one note to the next: a glissando or a slide, its line type,
// and the text written along it, if any.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brellin {

class GlissandoKind {
public:
    enum class Case : std::uint8_t { glissando, slide };

    constexpr GlissandoKind(Case value) noexcept : _value(value) {}

    static const GlissandoKind glissando, slide;

    constexpr Case value() const noexcept { return _value; }
    /// "glissando" or "slide".
    constexpr std::string_view musicXMLElementName() const noexcept {
        return _value == Case::glissando ? "glissando" : "slide";
    }

    friend constexpr bool operator==(GlissandoKind, GlissandoKind) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

private:
    Case _value;
};

inline constexpr GlissandoKind GlissandoKind::glissando{Case::glissando};
inline constexpr GlissandoKind GlissandoKind::slide{Case::slide};

class GlissandoLineType {
public:
    enum class Case : std::uint8_t { solid, dashed, dotted, wavy };

    constexpr GlissandoLineType(Case value) noexcept : _value(value) {}

    static const GlissandoLineType solid, dashed, dotted, wavy;

    constexpr Case value() const noexcept { return _value; }
    /// "solid", "dashed", "dotted", "wavy".
    constexpr std::string_view musicXMLLineType() const noexcept {
        constexpr std::string_view texts[] = {"solid", "dashed", "dotted", "wavy"};
        return texts[static_cast<int>(_value)];
    }

    friend constexpr bool operator==(GlissandoLineType, GlissandoLineType) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

private:
    Case _value;
};

inline constexpr GlissandoLineType GlissandoLineType::solid{Case::solid};
inline constexpr GlissandoLineType GlissandoLineType::dashed{Case::dashed};
inline constexpr GlissandoLineType GlissandoLineType::dotted{Case::dotted};
inline constexpr GlissandoLineType GlissandoLineType::wavy{Case::wavy};

struct Glissando {
    GlissandoKind kind;
    GlissandoLineType lineType;
    /// Absent when no text is shown; an absent text differs from any present one.
    std::optional<std::string> text;

    friend bool operator==(const Glissando&, const Glissando&) = default;
    std::size_t hashValue() const noexcept {
        ValueHasher hasher;
        hasher.add(static_cast<int>(kind.value())).add(static_cast<int>(lineType.value())).add(text.has_value());
        if (text) hasher.add(std::string_view(*text));
        return hasher.value();
    }
};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::GlissandoKind);
BRELLIN_VALUE_HASH(brellin::GlissandoLineType);
BRELLIN_VALUE_HASH(brellin::Glissando);
