#pragma once
// The two hairpins.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>

namespace brellin {

/// The cases of WedgeKind, in order.
enum class WedgeKindCase : std::uint8_t { crescendo, diminuendo };

class WedgeKind : public CaseValue<WedgeKindCase> {
public:
    using CaseValue::CaseValue;

    static const WedgeKind crescendo, diminuendo;

};

inline constexpr WedgeKind WedgeKind::crescendo{Case::crescendo};
inline constexpr WedgeKind WedgeKind::diminuendo{Case::diminuendo};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::WedgeKind);
