#pragma once
// The texts this platform says in its own words where the library's views
// would otherwise name another system's cloud service: one table, shared by
// the library column and the main window.
#include <string_view>

namespace fuzzmoor::ui::PlatformTexts {

/// The tooltip of the cloud indicator when a cloud folder is possible but unavailable.
inline constexpr std::string_view cloudUnavailableHelp =
    "Cloud sync unavailable \u2014 tap for details. Rigs are stored on this computer only";
/// The tooltip of the cloud indicator while the library is synced.
inline constexpr std::string_view cloudSyncedHelp = "Synced with the cloud across your devices";
/// The tooltip of the local-storage indicator, followed by the library folder.
inline constexpr std::string_view localStorageHelpPrefix = "Rigs are stored on this computer in ";

}  // namespace fuzzmoor::ui::PlatformTexts
