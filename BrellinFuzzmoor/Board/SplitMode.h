#pragma once
// Which branches of a parallel section sound. Saved state and the views carry
// it as its raw string.
#include <array>
#include <optional>
#include <string_view>

namespace fuzzmoor {

enum class SplitMode { a, b, both };

/// Every mode, in the order the views list them.
inline constexpr std::array<SplitMode, 3> allSplitModes{SplitMode::a, SplitMode::b, SplitMode::both};

/// "a", "b" or "both".
std::string_view rawValue(SplitMode mode);
/// None for any string that is not exactly one of the raw values.
std::optional<SplitMode> splitModeFromRawValue(std::string_view raw);

}  // namespace fuzzmoor
