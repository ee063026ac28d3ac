#pragma once
// The five groups the starter rigs are listed under. The raw value is also the
// text the library shows for the group. Plain values; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace fuzzmoor {

class FactoryRigCategory {
public:
    /// In the order every list of the groups takes.
    enum Value : std::uint8_t { fuzzmoorWalls, dreamPop, classic, ambient, experimental };
    static constexpr std::size_t caseCount = 5;

    constexpr FactoryRigCategory(Value value) : _value(value) {}
    constexpr operator Value() const { return _value; }

    static constexpr std::array<FactoryRigCategory, caseCount> allCases() {
        return {fuzzmoorWalls, dreamPop, classic, ambient, experimental};
    }
    /// The case whose raw value is exactly `raw` (case matters); none otherwise.
    static std::optional<FactoryRigCategory> fromRawValue(std::string_view raw);

    /// "Fuzzmoor Walls", "Dreampop", "Classic", "Ambient", "Experimental".
    std::string_view rawValue() const;

private:
    Value _value;
};

}  // namespace fuzzmoor

template <>
struct std::hash<fuzzmoor::FactoryRigCategory> {
    std::size_t operator()(fuzzmoor::FactoryRigCategory category) const noexcept {
        return std::hash<int>()(static_cast<int>(category));
    }
};
