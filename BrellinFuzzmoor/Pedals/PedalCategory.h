#pragma once
// The ten families the palette sorts pedal kinds into, each with its display
// text and accent colour, and the one rule that puts a kind's name into a
// family. Plain values: nothing is stored or saved. Any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace fuzzmoor {

class PedalCategory {
public:
    /// In the order of every list of families (the palette's groups, filter menus).
    enum Value : std::uint8_t { amp, cabinet, gain, dynamics, filter, modulation, pitch, delay, reverb, texture };
    static constexpr std::size_t caseCount = 10;

    /// sRGB components in 0...1, opaque.
    struct Color {
        double red;
        double green;
        double blue;
        friend bool operator==(const Color&, const Color&) = default;
    };

    constexpr PedalCategory(Value value) : _value(value) {}
    constexpr operator Value() const { return _value; }

    static constexpr std::array<PedalCategory, caseCount> allCases() {
        return {amp, cabinet, gain, dynamics, filter, modulation, pitch, delay, reverb, texture};
    }
    /// The case whose display text is exactly `raw` (case matters); none otherwise.
    static std::optional<PedalCategory> fromRawValue(std::string_view raw);

    /// The display text, which is also the raw value and the identity in lists ("EQ & Filter").
    std::string_view displayName() const;
    std::string_view rawValue() const { return displayName(); }
    std::string_view id() const { return displayName(); }
    Color color() const;

    /// The family of a kind's type name: its row in the kinds table (exact,
    /// case-sensitive match), `texture` for a name without one.
    static PedalCategory category(std::string_view typeName);
    /// The family the kinds table lists `typeName` under; none when it has no row.
    static std::optional<PedalCategory> listedCategory(std::string_view typeName);

private:
    Value _value;
};

}  // namespace fuzzmoor

/// Hashes the raw value, as the display text is the category's identity.
template <>
struct std::hash<fuzzmoor::PedalCategory> {
    std::size_t operator()(fuzzmoor::PedalCategory category) const noexcept {
        return std::hash<std::string_view>()(category.rawValue());
    }
};
