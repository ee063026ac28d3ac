#pragma once
// The file form of an event list's timeline: a UTF-8 JSON array with one
// object per entry, members eventIndex, offset, releasedProcessIDs and
// startedProcessIDs, written canonically (keys sorted, two-space indent).
// Readers take any member order and skip unknown members; a missing member
// or a wrong type is a JsonError naming the member's path.
#include "BrellinSynth/Performance/BrellinTimelineEntry.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {

/// Offsets beyond this many seconds either way (about 31 years) are refused,
/// so every target sample time of a replay is a plain 64-bit number.
inline constexpr double maxTimelineOffsetSeconds = 1e9;
/// A timeline file longer than this is refused before it is read.
inline constexpr std::size_t maxTimelineFileBytes = std::size_t(16) << 20;

/// Throws BrellinTimelineError::invalidOffset for the first entry whose offset
/// is not finite or lies beyond maxTimelineOffsetSeconds.
void checkTimelineOffsets(const std::vector<BrellinTimelineEntry>& entries);

/// Throws JsonError (notFinite) for an offset that is not finite.
std::string timelineFileText(const std::vector<BrellinTimelineEntry>& entries);
/// Throws JsonError, or BrellinTimelineError for an unusable offset.
std::vector<BrellinTimelineEntry> parseTimelineFileText(std::string_view text);

/// Written atomically: a failed save leaves the old file as it was. Throws
/// JsonError or platform::AtomicFileError.
void writeTimelineFile(const std::filesystem::path& path, const std::vector<BrellinTimelineEntry>& entries);
/// Throws platform::OutsideFileError, JsonError or BrellinTimelineError.
std::vector<BrellinTimelineEntry> readTimelineFile(const std::filesystem::path& path);

}  // namespace brellin
