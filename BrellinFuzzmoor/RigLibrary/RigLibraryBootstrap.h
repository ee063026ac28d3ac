#pragma once
// The start-up step that loads the rig library and, on a first run (or after
// an older seed), installs the starter rigs into it. Whether they are due is
// one integer preference, the seed version: absent reads as 0, and 3 or less
// installs; a successful installation records 4.
//
// The preference lives in the configuration folder, apart from the library,
// and can be lost or reset while the library keeps the player's edited
// starter rigs. So the automatic seeding only adds the starter rigs whose id
// the library does not hold, and never replaces a rig; only the player's own
// "Restore Starter Rigs" puts the built-in ones back over theirs.
//
// Main thread only. The library's loading runs on its file queue; the
// installation (seventeen offline graph builds), the saves and the
// preference run synchronously on the main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Preferences;
}

namespace fuzzmoor {

class RigLibraryStore;

namespace RigLibraryBootstrap {

/// The seed version an installation records.
inline constexpr std::int64_t currentSeedVersion = 4;

/// What an installation does with a starter rig whose id the library holds.
enum class InstallMode {
    /// Leaves the library's rig as it is, and a file of that id the library
    /// could not read: the automatic seeding.
    keepExisting,
    /// Saves the built-in rig over it: the player's explicit restore.
    replaceExisting,
};

/// Starts the store (which loads the library on its queue); back on the main
/// executor, reads the seed version and, when it is 3 or less, installs the
/// starter rigs that are missing and records 4 if that succeeds. Then runs
/// `done`. The store and the preferences must outlive the call's completion
/// (it runs only while the store lives).
void bootstrap(RigLibraryStore& store, platform::Preferences& preferences, std::function<void()> done = {});

/// Builds every starter rig and saves them, in catalogue order, as `mode`
/// says. Returns how many were saved, or none on the first failure (building
/// or saving), which it prints as one line; the rigs saved before it stay.
std::optional<std::int64_t> installFactoryRigs(RigLibraryStore& store, InstallMode mode);

/// The player's restore: every starter rig saved over the library's own
/// (brought back where deleted), then 4 recorded. None, and the preference
/// unchanged, when the installation fails.
std::optional<std::int64_t> restoreStarterRigs(RigLibraryStore& store, platform::Preferences& preferences);

/// A store with the library's default location, not started.
std::unique_ptr<RigLibraryStore> makeStore();

}  // namespace RigLibraryBootstrap
}  // namespace fuzzmoor
