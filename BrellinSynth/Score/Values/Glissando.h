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

/// The cases of GlissandoKind, in order.
enum class GlissandoKindCase : std::uint8_t { glissando, slide };

class GlissandoKind : public CaseValue<GlissandoKindCase> {
public:
    using CaseValue::CaseValue;

    static const GlissandoKind glissando, slide;

    /// "glissando" or "slide".
    constexpr std::string_view musicXMLElementName() const noexcept {
        return _value == Case::glissando ? "glissando" : "slide";
    }
};

inline constexpr GlissandoKind GlissandoKind::glissando{Case::glissando};
inline constexpr GlissandoKind GlissandoKind::slide{Case::slide};

/// The cases of GlissandoLineType, in order.
enum class GlissandoLineTypeCase : std::uint8_t { solid, dashed, dotted, wavy };

class GlissandoLineType : public CaseValue<GlissandoLineTypeCase> {
public:
    using CaseValue::CaseValue;

    static const GlissandoLineType solid, dashed, dotted, wavy;

    /// "solid", "dashed", "dotted", "wavy".
    constexpr std::string_view musicXMLLineType() const noexcept {
        constexpr std::string_view texts[] = {"solid", "dashed", "dotted", "wavy"};
        return texts[static_cast<int>(_value)];
    }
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
