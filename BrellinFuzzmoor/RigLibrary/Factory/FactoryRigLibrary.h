#pragma once
// The starter rigs: the table of the eighteen in catalogue order, lookups by
// identifier and group, and their installation as ordinary library entries.
// Each board-built rig is built in a headless session of its own that is never
// started, captured, torn down and let go before the next is made, so at most
// one such session exists at a time and the live rig is never touched.
//
//   for (const RigEntry& entry : FactoryRigLibrary::makeEntries()) store.save(entry);
//   if (FactoryRigLibrary::isFactory(entry.id())) ...
//
// The table and the set of identifiers are built once, on first use, safely
// from any thread; the installation and the sessions belong to the main thread.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRig.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCategory.h"
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "Platform/Uuid.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace fuzzmoor {

class Fuzzmoor;

namespace FactoryRigLibrary {

/// Makes the session one board-built rig is built in; may throw.
using SessionFactory = std::function<std::shared_ptr<Fuzzmoor>()>;

// The headless session's engine. It only hosts a graph long enough for its
// state to be captured; nothing ever starts it.
inline constexpr int offlineBlockSize = 512;
inline constexpr double offlineSampleRate = 44100.0;
inline constexpr int offlineOutputChannels = 2;
inline constexpr int offlineInputChannels = 0;
inline constexpr int offlineAudioBuses = 128;
inline constexpr int offlineControlBuses = 512;
inline constexpr int offlineEventQueueCapacity = 1024;
inline constexpr int offlineMaxEventsPerBlock = 256;
/// Seconds the offline driver would render, were it ever started.
inline constexpr double offlineRenderDuration = 0.05;

/// The eighteen starter rigs in catalogue order.
const std::vector<FactoryRig>& all();
/// Whether `id` is a starter rig's (a set lookup; cheap enough for every row of a list).
bool isFactory(const platform::Uuid& id);
/// The same question under the name the library views ask it by.
inline bool isFactoryRigID(const platform::Uuid& id) { return isFactory(id); }
/// The rigs of `category` in catalogue order; empty when it has none.
std::vector<FactoryRig> rigs(FactoryRigCategory category);
/// The category of the first rig in catalogue order with this id; none for any other id.
std::optional<FactoryRigCategory> category(const platform::Uuid& id);

/// A fresh headless coordinator on the test loop: an unstarted engine on an
/// offline driver whose file (in the temporary folder, named by a new UUID,
/// ".caf") is never made.
std::shared_ptr<Fuzzmoor> makeOfflineSession();

/// One entry per rig in catalogue order: its id and name, the state its
/// recipe gives, dated now in whole seconds (each rig when it is made), and no
/// place in the library's order. Board-built rigs get a session each from
/// `makeSession`. The first failure tears the current session down, drops the
/// entries made so far and reaches the caller unchanged; nothing is printed.
std::vector<RigEntry> makeEntries(const SessionFactory& makeSession);
/// The same on makeOfflineSession().
std::vector<RigEntry> makeEntries();

}  // namespace FactoryRigLibrary
}  // namespace fuzzmoor
