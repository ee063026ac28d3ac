#pragma once
// The two hairpins.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>

namespace brellin {

class WedgeKind {
public:
    enum class Case : std::uint8_t { crescendo, diminuendo };

    constexpr WedgeKind(Case value) noexcept : _value(value) {}

    static const WedgeKind crescendo, diminuendo;

    constexpr Case value() const noexcept { return _value; }

    friend constexpr bool operator==(WedgeKind, WedgeKind) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

private:
    Case _value;
};

inline constexpr WedgeKind WedgeKind::crescendo{Case::crescendo};
inline constexpr WedgeKind WedgeKind::diminuendo{Case::diminuendo};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::WedgeKind);
