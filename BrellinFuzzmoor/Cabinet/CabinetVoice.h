#pragma once
// The eight speaker cabinets a response can be synthesised for. Saved states
// and selector knobs store a voice by its raw value or its index, so neither
// ever changes; the display names are what the Cab selector shows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace fuzzmoor {

class CabinetVoice {
public:
    /// The index of each case is its selector stop and its voicing column.
    enum Value : std::uint8_t {
        americanCombo,
        britishStack,
        vintageDark,
        modernStack,
        boutiqueOpen,
        brightCombo,
        fullRange,
        loFiBox,
    };
    static constexpr std::size_t caseCount = 8;

    constexpr CabinetVoice(Value value) : _value(value) {}
    /// The case, for switches and comparisons.
    constexpr operator Value() const { return _value; }
    constexpr std::size_t index() const { return _value; }

    /// Every case, in index order.
    static constexpr std::array<CabinetVoice, caseCount> allCases() {
        return {americanCombo, britishStack, vintageDark, modernStack,
                boutiqueOpen,  brightCombo,  fullRange,   loFiBox};
    }
    /// The case whose raw value is exactly `raw` (case-sensitive); none otherwise.
    static std::optional<CabinetVoice> fromRawValue(std::string_view raw);
    /// The voice a selector knob's value stands for: a non-finite value gives
    /// the first, the rest is limited to 0 ... 7 and rounded half away from zero.
    static CabinetVoice voice(double atSelectorValue);

    /// The case name ("britishStack").
    std::string_view rawValue() const;
    /// UTF-8, with the multiplication sign U+00D7 in the sizes ("British 4×12").
    std::string_view displayName() const;

private:
    Value _value;
};

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::CabinetVoice> {
    std::size_t operator()(fuzzmoor::CabinetVoice voice) const noexcept {
        return std::hash<std::size_t>()(voice.index());
    }
};
