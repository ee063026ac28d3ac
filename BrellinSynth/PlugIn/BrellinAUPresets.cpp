/*
 * Keeps one mutex-guarded map from type id to factory, through which saved descriptors become
 * generators again. Every function reaches it through table(), whose static is initialised once
 * even when the first calls come from several threads.
 */
#include "BrellinSynth/PlugIn/BrellinAUPresets.h"

#include <mutex>

namespace brellin::BrellinAUPresetSourceRegistry {

namespace {

struct Table {
    std::mutex mutex;
    std::map<std::string, BrellinAUPresetFactory, std::less<>> factories;
};

// Made on first use and never destroyed: sources may be made from static
// destructors of other rooms.
Table& table() {
    static Table* const shared = new Table;
    return *shared;
}

}  // namespace

void registerType(BrellinAUPresetRegistration registration) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    t.factories.insert_or_assign(std::move(registration.presetTypeID), std::move(registration.makeFromPreset));
}

void unregister(const std::string& typeID) {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    t.factories.erase(typeID);
}

std::shared_ptr<Generator> makeGenerator(const BrellinAUPresetSourceDescriptor& descriptor) {
    // A copy, taken under the lock and called after its release: the factory stays alive even if
    // its own id is replaced or unregistered while it runs.
    BrellinAUPresetFactory factory;
    {
        Table& t = table();
        const std::lock_guard lock(t.mutex);
        const auto found = t.factories.find(descriptor.typeID);
        if (found == t.factories.end()) return nullptr;
        factory = found->second;
    }
    // An empty function can be registered too; calling it would throw, so it counts as declining.
    return factory ? factory(descriptor.parameters) : nullptr;
}

std::vector<std::string> registeredTypeIDs() {
    Table& t = table();
    const std::lock_guard lock(t.mutex);
    std::vector<std::string> ids;
    ids.reserve(t.factories.size());
    for (const auto& entry : t.factories) ids.push_back(entry.first);
    return ids;
}

}  // namespace brellin::BrellinAUPresetSourceRegistry
