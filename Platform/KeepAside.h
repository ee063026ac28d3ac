#pragma once
// A saved file that cannot be read may be the user's only copy: before a
// store writes a fresh one in its place, the old one is kept under a new name.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Moves `file` to "<stem>.<tag>-<n><extension>" in its own folder, with the
/// first n from 1 whose name is free, and returns the new path. Never
/// overwrites: link() refuses an existing name. On failure returns none,
/// leaves `file` where it was and puts the reason in `failure`.
std::optional<std::filesystem::path> keepFileAside(const std::filesystem::path& file, std::string_view tag,
                                                   std::string& failure);

}  // namespace platform
