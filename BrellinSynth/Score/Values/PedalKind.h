#pragma once
// The two marks of a sustain pedal: down and up.
#include "BrellinSynth/Score/Values/ValueSupport.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brellin {

class PedalKind {
public:
    enum class Case : std::uint8_t { start, stop };

    constexpr PedalKind(Case value) noexcept : _value(value) {}

    static const PedalKind start, stop;

    constexpr Case value() const noexcept { return _value; }
    /// The MusicXML pedal type: "start" or "stop".
    constexpr std::string_view musicXMLType() const noexcept { return _value == Case::start ? "start" : "stop"; }

    friend constexpr bool operator==(PedalKind, PedalKind) noexcept = default;
    std::size_t hashValue() const noexcept { return ValueHasher().add(static_cast<int>(_value)).value(); }

private:
    Case _value;
};

inline constexpr PedalKind PedalKind::start{Case::start};
inline constexpr PedalKind PedalKind::stop{Case::stop};

}  // namespace brellin

BRELLIN_VALUE_HASH(brellin::PedalKind);
