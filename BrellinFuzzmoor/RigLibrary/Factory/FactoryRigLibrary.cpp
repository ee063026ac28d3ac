/*
 * Turns the catalogue's recipes into library entries and answers lookups from the same cached
 * table. makeEntries() walks all() in order and asks stateOf() for each rig's state, which comes
 * either straight from the recipe or from running it on a temporary session and capturing the
 * result. all() keeps one catalogue because some identifiers inside it differ on each making. The
 * identifier set is derived from that table, so isFactory() and category() agree on which ids are
 * starter rigs.
 */
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"

#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCatalogue.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/AudioFiles/AudioFileFormat.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfig.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"
#include "Platform/StandardFolders.h"
#include "Platform/WallClock.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <unordered_set>
#include <utility>

namespace fuzzmoor::FactoryRigLibrary {
namespace {

const std::unordered_set<platform::Uuid>& identifiers() {
    static const std::unordered_set<platform::Uuid> ids = [] {
        std::unordered_set<platform::Uuid> made;
        for (const FactoryRig& rig : all()) made.insert(rig.id);
        return made;
    }();
    return ids;
}

/// Builds on a session of its own, captures it, then takes its graph off its
/// engine whether the build succeeded or not; the session goes with the return.
FuzzmoorState buildInSession(const SessionFactory& makeSession, const std::function<void(Fuzzmoor&)>& build) {
    // Checked before the try block, since both the build and teardown() dereference the session.
    const std::shared_ptr<Fuzzmoor> session = makeSession();
    platform::precondition(session != nullptr, "FactoryRigLibrary: the session factory made no session");
    FuzzmoorState state;
    try {
        build(*session);
        // Captured while the graph is still on the engine, and inside the try, so a failing
        // capture also reaches teardown().
        state = session->captureState();
    } catch (...) {
        session->teardown();
        throw;
    }
    session->teardown();
    return state;
}

// Dispatches on the recipe's alternative. State needs no session, SingleBoard has its board added
// before and finalized after its operation, and Session receives the bare session and adds
// whatever boards it needs itself.
FuzzmoorState stateOf(const FactoryRig& rig, const SessionFactory& makeSession) {
    const auto& recipe = rig.build.recipe;
    if (const auto* given = std::get_if<FactoryRigBuild::State>(&recipe)) return given->operation();
    if (const auto* board = std::get_if<FactoryRigBuild::SingleBoard>(&recipe))
        return buildInSession(makeSession, [&](Fuzzmoor& session) {
            const std::shared_ptr<PedalBoard> made = session.addBoard();
            board->operation(session, *made);
            // Skipped when the operation throws; buildInSession() then tears the session down with
            // the board unfinalized.
            session.finalizeBoard(made);
        });
    // The two other alternatives have returned by now; a newly added one without its own branch
    // would make std::get throw std::bad_variant_access.
    return buildInSession(makeSession, std::get<FactoryRigBuild::Session>(recipe).operation);
}

}  // namespace

const std::vector<FactoryRig>& all() {
    static const std::vector<FactoryRig> rigs = makeFactoryRigCatalogue();
    return rigs;
}

bool isFactory(const platform::Uuid& id) { return identifiers().contains(id); }

std::vector<FactoryRig> rigs(FactoryRigCategory category) {
    std::vector<FactoryRig> found;
    std::copy_if(all().begin(), all().end(), std::back_inserter(found),
                 [&](const FactoryRig& rig) { return rig.category == category; });
    return found;
}

std::optional<FactoryRigCategory> category(const platform::Uuid& id) {
    // Walks the table rather than the set, because the set holds identifiers without their groups.
    const auto found = std::find_if(all().begin(), all().end(), [&](const FactoryRig& rig) { return rig.id == id; });
    if (found == all().end()) return std::nullopt;
    return found->category;
}

std::shared_ptr<Fuzzmoor> makeOfflineSession() {
    // The assert disappears when NDEBUG is defined, so callers must keep to the main thread
    // themselves.
    assert(platform::isMainThread() && "starter rigs are built on the main thread");
    std::filesystem::path output =
        platform::StandardFolders().temporary() / (platform::Uuid::random().toString() + ".caf");
    auto engine = brellin::SynthesisEngine::make(brellin::SynthesisEngineConfig{
        .blockSize = offlineBlockSize,
        .controlBlockSize = std::nullopt,  // the driver's suggestion
        .sampleRate = offlineSampleRate,
        .numOutputChannels = offlineOutputChannels,
        .numInputChannels = offlineInputChannels,
        .numAudioBuses = offlineAudioBuses,
        .numControlBuses = offlineControlBuses,
        .eventQueueCapacity = offlineEventQueueCapacity,
        .maxEventsPerBlock = offlineMaxEventsPerBlock,
        .driver = std::make_unique<brellin::NRTDriver>(std::move(output), offlineRenderDuration,
                                                       brellin::AudioFileFormat::cafFloat32),
    });
    return std::make_shared<Fuzzmoor>(std::move(engine), InputSource::testLoop());
}

std::vector<RigEntry> makeEntries(const SessionFactory& makeSession) {
    assert(platform::isMainThread() && "starter rigs are built on the main thread");
    const platform::SystemWallClock clock;
    std::vector<RigEntry> entries;
    entries.reserve(all().size());
    for (const FactoryRig& rig : all()) {
        // Built in its own statement, so the date read below falls after the rig's build and can
        // differ from one entry to the next.
        FuzzmoorState state = stateOf(rig, makeSession);
        entries.emplace_back(rig.id, rig.name, dateNow(clock), std::move(state));
    }
    return entries;
}

std::vector<RigEntry> makeEntries() { return makeEntries(makeOfflineSession); }

}  // namespace fuzzmoor::FactoryRigLibrary
