// The session as a saved rig and back: capture, load, the rig build, board
// rebuilds, value-only recall, and the JSON text and files.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/Merger.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinFuzzmoor/State/PresetError.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/AtomicFile.h"
#include "Platform/ErrorText.h"
#include "Platform/Json.h"
#include "Platform/JsonReader.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "rigs are captured and recalled on the main thread only"); }

// Reads the live router into a record that buildChainRouter can rebuild from. A router without a
// merger is recorded with both levels at 1.0, so the record is complete either way.
ChainRouterState captureRouter(const ChainRouter& router) {
    ChainRouterState record{.boardA = captureStates(pedalsBySegment(*router.boardA())),
                            .boardB = captureStates(pedalsBySegment(*router.boardB())),
                            .branchA = router.splitter()->branchAEnabled(),
                            .branchB = router.splitter()->branchBEnabled(),
                            .mergerLevelA = 1.0,
                            .mergerLevelB = 1.0};
    if (const auto& merger = router.merger()) {
        record.mergerLevelA = merger->levelA();
        record.mergerLevelB = merger->levelB();
    }
    return record;
}

// Shared by the router build and the value-only recall. Recorded levels are dropped without an
// error when the router has no merger.
void applyRouterLevels(ChainRouter& router, const ChainRouterState& record) {
    router.splitter()->setBranchAEnabled(record.branchA);
    router.splitter()->setBranchBEnabled(record.branchB);
    if (const auto& merger = router.merger()) {
        merger->setLevelA(record.mergerLevelA);
        merger->setLevelB(record.mergerLevelB);
    }
}

// An empty list is stored as absent, which buildRig reads the same way: a missing chain becomes an
// empty one, and missing routers build none.
template <typename T>
std::optional<std::vector<T>> absentWhenEmpty(std::vector<T> list) {
    if (list.empty()) return std::nullopt;
    return list;
}

bool isUsableTempo(double bpm) { return std::isfinite(bpm) && bpm > 0.0; }

}  // namespace

// Besides saving, this record is the way back for loadRig and rebuildRig, so whatever a failed
// build must restore has to be captured here or put back by the caller.
FuzzmoorState Fuzzmoor::captureState() const {
    assertMainThread();
    FuzzmoorState state;
    state.version = presetFormatVersion;
    for (const auto& board : boards.get()) state.boards.push_back(fuzzmoor::captureState(*board));
    state.midiMap = midiMap.get();
    state.bpm = _clock->bpm();
    state.tempoEnabled = tempoEnabled.get();
    state.inputSource = inputSource.get();
    state.numInputChannels = _engine->numInputChannels();
    state.numOutputChannels = _engine->numOutputChannels();
    std::vector<ChainRouterState> routerRecords;
    for (const auto& router : routers.get()) routerRecords.push_back(captureRouter(*router));
    state.routers = absentWhenEmpty(std::move(routerRecords));
    state.preChain = absentWhenEmpty(preChainStates());
    state.postChain = absentWhenEmpty(postChainStates());
    return state;
}

// The version is checked before anything is torn down, so a record with a newer format is refused
// with the rig untouched. An equal or older version goes on.
void Fuzzmoor::loadRig(const FuzzmoorState& state, bool keepingCurrentInput) {
    assertMainThread();
    if (state.version > presetFormatVersion) throw PresetError::unsupportedVersion(state.version);

    // What the player had, so that a record that cannot be built never costs the rig.
    const FuzzmoorState previous = captureState();
    const InputSource previousInput = inputSource.get();

    replaceRig(
        previous,
        [&] {
            if (!keepingCurrentInput && state.inputSource) {
                // A source that names a channel must fit the engine's present inputs: with two
                // inputs, channels 0 and 1 are kept, while 2 or -1 falls back to the test loop. A
                // source without a channel is taken as it is.
                InputSource source = *state.inputSource;
                if (const std::optional<int> channel = source.channel();
                    channel && (*channel < 0 || *channel >= _engine->numInputChannels()))
                    source = InputSource::testLoop();
                inputSource.set(source);
            }
        },
        state, [&] { inputSource.set(previousInput); });

    // Reached only when the new rig was built, since replaceRig rethrows on failure. The MIDI map
    // and the tempo therefore need no rollback.
    midiMap.set(state.midiMap);
    // The clock needs a positive tempo; anything else keeps the current one.
    if (state.bpm && isUsableTempo(*state.bpm)) _clock->setBpm(*state.bpm);
    if (state.tempoEnabled) setTempoEnabled(*state.tempoEnabled);
    if (tempoEnabled.get()) syncAllPedals();
}

// The swap shared by loads and chain edits. The caller must capture `previous` beforehand, because
// the teardown comes first. `change` runs between the teardown and the build; when either fails,
// `putBack` runs before the previous rig is built again. The caller gets the first error even when
// the restore succeeds, and an error from the restore is only logged.
void Fuzzmoor::replaceRig(const FuzzmoorState& previous, const std::function<void()>& change, const FuzzmoorState& next,
                          const std::function<void()>& putBack) {
    teardown();
    try {
        change();
        buildRig(next);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // This stands outside the inner try, so a putBack that throws would skip the rebuild of
        // the previous rig.
        putBack();
        try {
            buildRig(previous);
        } catch (...) {
            platform::logLine("[Fuzzmoor] restoring the previous rig failed: " +
                              platform::describeError(std::current_exception()));
        }
        std::rethrow_exception(error);
    }
}

void Fuzzmoor::rebuildRig(const FuzzmoorState& state) {
    assertMainThread();
    // The rebuild of the previous rig stores its captured chains; the recipes come back as they were.
    const std::vector<PedalState> storedPre = preBoardStates.get();
    const std::vector<PedalState> storedPost = postBoardStates.get();
    try {
        // The capture is an argument, so it is finished before replaceRig begins its teardown.
        replaceRig(captureState(), [] {}, state, [] {});
    } catch (...) {
        preBoardStates.set(storedPre);
        postBoardStates.set(storedPost);
        throw;
    }
}

// Adds to whatever boards and routers exist, so callers tear the rig down first. On failure it
// tears down its own partial work, which lets replaceRig build the previous rig from a clean
// start.
void Fuzzmoor::buildRig(const FuzzmoorState& state) {
    assertMainThread();
    // Both stored lists are overwritten even when the record has no chain, so none of the old
    // rig's pedals linger in them. The feed check below reads the pre-board list back.
    preBoardStates.set(state.preChain.value_or(std::vector<PedalState>{}));
    postBoardStates.set(state.postChain.value_or(std::vector<PedalState>{}));
    try {
        for (const BoardState& record : state.boards) {
            const std::shared_ptr<PedalBoard> board = addBoard();
            board->setId(record.id);
            board->setLabel(record.label);
            buildBoardSegments(record.segments, *board);
            finalizeBoard(board);
        }
        if (state.routers)
            for (const ChainRouterState& record : *state.routers) buildChainRouter(record);
        // Applies only to a rig without boards: with pre-board pedals and either feed part still
        // missing, the feed is built here.
        if (boards.get().empty() && !preBoardStates.get().empty() && (!_graph.feedBus || !_graph.feedWriter))
            buildFeed();
        buildPostChain();
    } catch (...) {
        teardown();
        throw;
    }
}

// A record for which makePedal returns null is skipped, so the router can come up with fewer
// pedals than its record lists.
std::shared_ptr<ChainRouter> Fuzzmoor::buildChainRouter(const ChainRouterState& state) {
    assertMainThread();
    const std::shared_ptr<ChainRouter> router = makeChainRouter();
    try {
        for (const PedalState& record : state.boardA)
            if (const std::shared_ptr<Pedal> pedal = makePedal(record)) router->addToA(pedal);
        for (const PedalState& record : state.boardB)
            if (const std::shared_ptr<Pedal> pedal = makePedal(record)) router->addToB(pedal);
        router->finalize();
    } catch (...) {
        // A failed router must not stay in the session's list, so it is torn down and then erased
        // from a copy that replaces the list.
        router->teardown();
        auto list = routers.get();
        std::erase(list, router);
        routers.set(std::move(list));
        throw;
    }
    applyRouterLevels(*router, state);
    return router;
}

// Builds the replacement beside the old board and removes the old one only once the new one is
// complete, so a failed build leaves the old board in place. When the record was captured from
// that board, both carry the same id for a while. A board that is not in the session's list
// replaces nothing, and the new one stays where addBoard put it.
std::shared_ptr<PedalBoard> Fuzzmoor::rebuildBoard(const std::shared_ptr<PedalBoard>& board, const BoardState& record) {
    assertMainThread();
    const std::optional<int> oldIndex = indexOf(board);
    // The test of oldIndex matters: with an unlisted board and no solo, two empty optionals would
    // compare equal and count as a solo.
    const bool wasSolo = oldIndex && activeBoardIndex.get() == oldIndex;

    const std::shared_ptr<PedalBoard> rebuilt = addBoard();
    try {
        rebuilt->setId(record.id);
        rebuilt->setLabel(record.label);
        buildBoardSegments(record.segments, *rebuilt);
        // The solo moves to the new board before it is completed, so it comes up
        // audible and the removal of the old one below leaves the solo on it.
        if (wasSolo) activeBoardIndex.set(indexOf(rebuilt));
        finalizeBoard(rebuilt);
    } catch (...) {
        removeBoard(rebuilt);
        if (wasSolo) activeBoardIndex.set(oldIndex);
        throw;
    }
    // Removing comes before moving so that oldIndex is the final position. With A, B, C and the
    // new board last, replacing B leaves A, C, new, and the move to 1 gives A, new, C.
    if (oldIndex) {
        removeBoard(board);
        moveBoard(rebuilt, *oldIndex);
    }
    return rebuilt;
}

// Writes recorded values into the live rig without a teardown. Boards and routers are matched by
// position and extras on either side are left out: three live boards and two records touch the
// first two. The chains, input source, MIDI map and tempo in the record are not applied.
void Fuzzmoor::applyState(const FuzzmoorState& state) {
    assertMainThread();
    // A copy of the list, because rebuildBoard changes the session's own list while this loop
    // runs.
    const auto live = boards.get();
    const std::size_t boardCount = std::min(live.size(), state.boards.size());
    for (std::size_t i = 0; i < boardCount; ++i) {
        const std::shared_ptr<PedalBoard>& board = live[i];
        // A true result asks for a rebuild. It is made from a fresh capture of the live board
        // rather than from the recalled record, and a failure is logged so that the remaining
        // boards are still recalled.
        if (!applySegmentStatesInPlace(state.boards[i].segments, *board)) continue;
        try {
            rebuildBoard(board, fuzzmoor::captureState(*board));
        } catch (...) {
            platform::logLine("[Fuzzmoor] board rebuild after recall failed: " +
                              platform::describeError(std::current_exception()));
        }
    }

    if (state.routers) {
        const auto liveRouters = routers.get();
        const std::size_t routerCount = std::min(liveRouters.size(), state.routers->size());
        for (std::size_t i = 0; i < routerCount; ++i) {
            ChainRouter& router = *liveRouters[i];
            const ChainRouterState& record = (*state.routers)[i];
            applyPedalValues(record.boardA, pedalsBySegment(*router.boardA()));
            applyPedalValues(record.boardB, pedalsBySegment(*router.boardB()));
            applyRouterLevels(router, record);
        }
    }

    // Runs last so that the sync also reaches boards rebuilt above. It follows the live tempo
    // switch, not the recorded one.
    if (tempoEnabled.get()) syncAllPedals();
}

std::string Fuzzmoor::rigData() const { return platform::serializeJson(captureState().toJson()); }

// The text is complete before the write begins, so an error while capturing leaves the file alone.
void Fuzzmoor::saveRig(const std::filesystem::path& file) const { platform::writeFileAtomically(file, rigData()); }

// Parsing and decoding finish before loadRig starts, so an error in either leaves the current rig
// standing. The false lets the record's input source replace the current one.
void Fuzzmoor::loadRigData(std::string_view json) {
    loadRig(FuzzmoorState::fromJson(platform::JsonReader::parse(json)), false);
}

void Fuzzmoor::loadRig(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A failed open may leave errno at 0, which would read as success; ENOENT stands in then.
    if (!in)
        throw std::filesystem::filesystem_error("cannot read the rig", file,
                                                std::error_code(errno ? errno : ENOENT, std::generic_category()));
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a read that broke off midway, so partial text never reaches the parser. An empty
    // file passes this test and goes on as empty text.
    if (in.bad())
        throw std::filesystem::filesystem_error("cannot read the rig", file, std::make_error_code(std::errc::io_error));
    loadRigData(text.str());
}

}  // namespace fuzzmoor
