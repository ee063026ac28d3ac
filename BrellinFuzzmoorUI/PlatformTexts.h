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


/// The alert of a rig on live input the system gives no access to.
inline constexpr std::string_view microphoneAccessTitle = "Microphone Access Needed";
inline constexpr std::string_view microphoneAccessText =
    "Live input needs access to the audio input. Check that your audio interface is connected and that Fuzzmoor "
    "Builder may use it, then select the input again.";
/// The alert of a library that could sync but keeps its rigs here only.
inline constexpr std::string_view cloudUnavailableTitle = "Cloud Sync Unavailable";
inline constexpr std::string_view cloudUnavailableText = "Your rigs are saved on this computer only.";

}  // namespace fuzzmoor::ui::PlatformTexts
