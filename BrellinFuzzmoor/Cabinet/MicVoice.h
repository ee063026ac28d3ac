#pragma once
// The four microphone colourings laid over a synthesised cabinet, each a short
// list of second-order sections run after the cabinet's own. Stored by raw
// value or index like the cabinet voices.
#include "BrellinFuzzmoor/Cabinet/OfflineBiquad.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace fuzzmoor {

/// One microphone section before it is designed for a sample rate. Shelves
/// carry Q 0: every shelf has the fixed slope 0.7, so the Q is never read.
struct MicSection {
    BiquadKind kind;
    double frequency;  ///< Hz
    double q;
    double gainDB;
};

class MicVoice {
public:
    enum Value : std::uint8_t { off, dynamic, ribbon, condenser };
    static constexpr std::size_t caseCount = 4;

    constexpr MicVoice(Value value) : _value(value) {}
    constexpr operator Value() const { return _value; }
    constexpr std::size_t index() const { return _value; }

    /// Every case, in index order.
    static constexpr std::array<MicVoice, caseCount> allCases() { return {off, dynamic, ribbon, condenser}; }
    /// The case whose raw value is exactly `raw` (case-sensitive); none otherwise.
    static std::optional<MicVoice> fromRawValue(std::string_view raw);
    /// As `CabinetVoice::voice`, limited to 0 ... 3.
    static MicVoice voice(double atSelectorValue);

    /// The case name ("condenser").
    std::string_view rawValue() const;
    /// "No Mic", "Dynamic", "Ribbon" or "Condenser".
    std::string_view displayName() const;
    /// The colouring's sections in the order they run; none for `off`.
    std::span<const MicSection> sections() const;

private:
    Value _value;
};

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::MicVoice> {
    std::size_t operator()(fuzzmoor::MicVoice voice) const noexcept { return std::hash<std::size_t>()(voice.index()); }
};
