/*
 * Loads the rig library at start-up and fills in the starter rigs when the recorded seed version
 * is behind. The automatic seeding and the player's restore share installFactoryRigs and differ in
 * the mode they pass; both record the seed version only after it returns a count.
 */
#include "BrellinFuzzmoor/RigLibrary/RigLibraryBootstrap.h"

#include "BrellinFuzzmoor/AppIdentity.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinFuzzmoor/RigLibrary/RigLibraryStore.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/Preferences.h"

#include <cassert>
#include <exception>
#include <string>
#include <unordered_set>
#include <utility>

namespace fuzzmoor::RigLibraryBootstrap {
namespace {

constexpr std::string_view installFailedLine = "[RigLibraryBootstrap] installing factory rigs failed: ";

std::int64_t seedVersion(const platform::Preferences& preferences) {
    return preferences.integer(factorySeedVersionKey).value_or(0);
}

}  // namespace

void bootstrap(RigLibraryStore& store, platform::Preferences& preferences, std::function<void()> done) {
    assert(platform::isMainThread() && "the library bootstrap runs on the main thread");
    store.start([&store, &preferences, done = std::move(done)] {
        // The optional is tested, not the count: when every starter rig is already held, 0 are
        // saved and the version is still recorded.
        if (seedVersion(preferences) < currentSeedVersion &&
            installFactoryRigs(store, InstallMode::keepExisting))
            preferences.setInteger(factorySeedVersionKey, currentSeedVersion);
        // Runs whether or not seeding was due or succeeded.
        if (done) done();
    });
}

std::optional<std::int64_t> installFactoryRigs(RigLibraryStore& store, InstallMode mode) {
    assert(platform::isMainThread() && "the library bootstrap runs on the main thread");
    try {
        // All rigs are built before the first save, so a failed build leaves the library
        // untouched.
        const std::vector<RigEntry> entries = FactoryRigLibrary::makeEntries();
        std::unordered_set<platform::Uuid> held;
        // For replaceExisting the set stays empty, and every starter rig is saved.
        if (mode == InstallMode::keepExisting) {
            for (const RigEntry& entry : store.entries()) held.insert(entry.id());
            // A file the load could not read may still be the player's rig.
            held.insert(store.unreadableIDs().begin(), store.unreadableIDs().end());
        }
        std::int64_t saved = 0;
        for (const RigEntry& entry : entries) {
            if (held.contains(entry.id())) continue;
            // Returns once the rig is encoded and its write queued. A disk failure comes later
            // through the store's write-failure subscription and does not change this count.
            store.save(entry);
            ++saved;
        }
        return saved;
    } catch (const std::exception& error) {
        platform::logLine(std::string(installFailedLine) + error.what());
        return std::nullopt;
    }
}

std::optional<std::int64_t> restoreStarterRigs(RigLibraryStore& store, platform::Preferences& preferences) {
    const std::optional<std::int64_t> installed = installFactoryRigs(store, InstallMode::replaceExisting);
    if (installed) preferences.setInteger(factorySeedVersionKey, currentSeedVersion);
    return installed;
}

std::unique_ptr<RigLibraryStore> makeStore() { return std::make_unique<RigLibraryStore>(); }

}  // namespace fuzzmoor::RigLibraryBootstrap
