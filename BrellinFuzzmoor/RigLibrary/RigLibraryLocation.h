#pragma once
// Which folder the rig library keeps its files in. On this platform the
// library is always local: <data folder>/BrellinFuzzmoor/Rigs.
#include "Platform/StandardFolders.h"

#include <filesystem>
#include <string_view>

namespace fuzzmoor::RigLibraryLocation {

/// The cloud container's identifier. Kept for the shared settings; nothing on
/// this platform reads it.
inline constexpr std::string_view containerIdentifier = "iCloud.org.fuzzmoor.builderData";

struct Resolved {
    std::filesystem::path directory;
    /// Whether the folder lies in a cloud container; always false here.
    bool isICloud = false;

    friend bool operator==(const Resolved&, const Resolved&) = default;
};

/// The library folder, created with any missing parents. When the data folder
/// itself cannot be made (a file stands in its way), the temporary folder
/// stands in and one warning line says so: rigs kept there vanish at reboot.
/// A library folder that cannot be created is still returned; its writes then
/// fail and are logged one by one. Blocking file work: keep it off the main
/// thread once the application runs.
std::filesystem::path localDirectory(const platform::StandardFolders& folders = platform::StandardFolders());

/// The folder for `identifier`: always the local one, never in a cloud.
Resolved resolve(std::string_view identifier = containerIdentifier,
                 const platform::StandardFolders& folders = platform::StandardFolders());

}  // namespace fuzzmoor::RigLibraryLocation
