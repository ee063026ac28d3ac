#pragma once
// The versions of the saved formats. A rig or an archive newer than these is
// refused when it is loaded, not when it is read.
#include <cstdint>

namespace fuzzmoor {

/// The `version` a captured rig carries.
inline constexpr std::int64_t presetFormatVersion = 1;
/// The version the rig library writes into a rig archive.
inline constexpr std::int64_t rigArchiveFormatVersion = 1;

}  // namespace fuzzmoor
