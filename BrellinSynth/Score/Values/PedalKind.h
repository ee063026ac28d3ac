#pragma once
// The two marks of a sustain pedal: down and up.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellin {

/// The cases of PedalKind, in order.
enum class PedalKindCase : std::uint8_t { start, stop };

class PedalKind : public CaseValue<PedalKindCase> {
public:
    using CaseValue::CaseValue;

    static const PedalKind start, stop;

    /// The MusicXML pedal type: "start" or "stop".
    constexpr std::string_view musicXMLType() const noexcept { return _value == Case::start ? "start" : "stop"; }
};

inline constexpr PedalKind PedalKind::start{Case::start};
inline constexpr PedalKind PedalKind::stop{Case::stop};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::PedalKind);
