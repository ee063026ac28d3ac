#pragma once
#include <string_view>

namespace fuzzmoor {
/// The application's name as it introduces itself in log lines and titles.
inline constexpr std::string_view applicationName = "Fuzzmoor Builder";
std::string_view applicationVersion();
}  // namespace fuzzmoor
