#pragma once
// Reading a saved file the user's folder holds: regular files only, opened
// without blocking (a FIFO or a device under a saved file's name must never
// hang the main thread) and sized before they are read.
#include <cstddef>
#include <filesystem>
#include <string>

namespace fuzzmoor {

/// Far above any real rig or board.
inline constexpr std::size_t maxSavedFileBytes = std::size_t(16) << 20;

/// The whole file. Throws std::system_error: the system's error, EINVAL for
/// something that is not a regular file, EFBIG past `maxBytes`.
std::string readSavedFile(const std::filesystem::path& path, std::size_t maxBytes = maxSavedFileBytes);

}  // namespace fuzzmoor
