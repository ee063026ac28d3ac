/*
 * Runs a rig of pedal boards on one synthesis engine, from the main thread. addBoard makes a board
 * and puts its input tap after the feed writer; finalizeBoard then adds the output stage, whose
 * control nodes the select, volume, mute and bypass calls write to. Those calls also store what
 * they set, so a board finished later starts with the rig's present settings. _graph holds the
 * taps and output stages that are in the engine, and the two must change together.
 * activeBoardIndex is a position in the boards list and has to be mended when the list changes.
 */
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Board/TestLoopTap.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the session coordinator runs on the main thread only"); }

// Switches travel to the nodes as numbers, 1.0 for on and 0.0 for off; isBoardAudible reads one
// back by comparing it with 0.5.
double flag(bool on) { return on ? 1.0 : 0.0; }

/// The pedals of one board, segment by segment: a parallel section's branch
/// A before B, a stereo section's left lane before its right.
void appendPedalsBySegment(const PedalBoard& board, std::vector<std::shared_ptr<Pedal>>& into) {
    for (const BoardSegment& segment : board.orderedSegments()) {
        switch (segment.kind) {
        case BoardSegment::Kind::pedal:
            into.push_back(segment.pedal);
            break;
        case BoardSegment::Kind::parallel:
            for (const auto& pedal : segment.parallel->branchA->pedals()) into.push_back(pedal);
            for (const auto& pedal : segment.parallel->branchB->pedals()) into.push_back(pedal);
            break;
        // Both stereo kinds keep their lanes in stereoSection, so one pair of loops serves them.
        case BoardSegment::Kind::stereoSplit:
        case BoardSegment::Kind::stereoUnzip:
            for (const auto& pedal : segment.stereoSection->left()->pedals()) into.push_back(pedal);
            for (const auto& pedal : segment.stereoSection->right()->pedals()) into.push_back(pedal);
            break;
        // Adds no pedals. It is spelled out instead of left to a default, so a compiler can warn
        // here when a new kind is added.
        case BoardSegment::Kind::mergeToMono:
            break;
        }
    }
}

}  // namespace

std::vector<std::shared_ptr<Pedal>> pedalsBySegment(const PedalBoard& board) {
    std::vector<std::shared_ptr<Pedal>> pedals;
    appendPedalsBySegment(board, pedals);
    return pedals;
}

// The clock is built from the member _engine, because the parameter has been moved from by then;
// _engine must therefore stay declared before _clock, as members are initialised in declaration
// order. The engine has to be stopped here, since installScopeTap demands it.
Fuzzmoor::Fuzzmoor(std::shared_ptr<brellin::SynthesisEngine> engine, InputSource inputSource, Settings settings)
    : inputSource(inputSource),
      _engine(std::move(engine)),
      _clock(std::make_shared<brellin::BrellinClock>(_engine, defaultTempoBpm)),
      _tapTempo(std::move(settings.tapClock)),
      _wallClock(settings.wallClock ? std::move(settings.wallClock) : std::make_shared<platform::SystemWallClock>()) {
    assertMainThread();
    installScopeTap(defaultScopeBufferSize);
}

// The poll timer would outlive the coordinator it reads.
Fuzzmoor::~Fuzzmoor() { _recordingPoll.cancel(); }

// ---- Plain stores ----------------------------------------------------------------------

void Fuzzmoor::assignMidiMap(std::optional<MIDIMap> map) { midiMap.set(std::move(map)); }
void Fuzzmoor::assignCurrentRigID(std::optional<platform::Uuid> id) { currentRigID.set(id); }
void Fuzzmoor::assignRecordingFolder(std::optional<std::filesystem::path> folder) { recordingFolder.set(std::move(folder)); }
void Fuzzmoor::assignTunerMutesRig(bool mutes) { tunerMutesRig.set(mutes); }
void Fuzzmoor::assignTapTimestamps(std::vector<platform::Nanoseconds> taps) { _tapTempo.tapTimestamps.set(std::move(taps)); }
// Stores the flag and leaves the pedals alone; setTempoEnabled is the call that also syncs them or
// puts their switches back.
void Fuzzmoor::assignTempoEnabled(bool enabled) { tempoEnabled.set(enabled); }
// Taps already in the graph are not replaced here; addBoard reads the stored source when it
// chooses the kind of its tap.
void Fuzzmoor::assignInputSource(InputSource source) { inputSource.set(source); }
void Fuzzmoor::assignPreBoardStates(std::vector<PedalState> states) { preBoardStates.set(std::move(states)); }
void Fuzzmoor::assignPostBoardStates(std::vector<PedalState> states) { postBoardStates.set(std::move(states)); }

// ---- Tempo -----------------------------------------------------------------------------

void Fuzzmoor::syncAllPedals() {
    for (const std::shared_ptr<Pedal>& pedal : allPedals()) pedal->applyTempoSync();
}

void Fuzzmoor::setTempoEnabled(bool enabled) {
    assertMainThread();
    tempoEnabled.set(enabled);
    if (enabled) {
        syncAllPedals();
        return;
    }
    // Turning tempo off puts each tempo-dependent switch on its first option. A switch without
    // options is passed over, because front() of an empty list is undefined.
    for (const std::shared_ptr<Pedal>& pedal : allPedals())
        for (const PedalSwitch& sw : pedal->effectSwitches())
            if (sw.tempoDependent && !sw.options.empty()) sw.node->update(sw.options.front().value);
}

void Fuzzmoor::setBpm(double bpm) {
    assertMainThread();
    // NaN, an infinity, zero or a negative value is dropped and the old tempo stays.
    if (!std::isfinite(bpm) || !(bpm > 0.0)) return;
    _clock->setBpm(bpm);
    // The clock has changed by now, so a pedal that reads it during the sync finds the new tempo.
    if (tempoEnabled.get()) syncAllPedals();
}

void Fuzzmoor::tapTempo() {
    assertMainThread();
    _tapTempo.tap(*_clock, tempoEnabled.get(), allPedals());
}

// ---- Boards ----------------------------------------------------------------------------

std::optional<int> Fuzzmoor::indexOf(const std::shared_ptr<PedalBoard>& board) const {
    // A null board, or one that is not in the list, gives none; removeBoard, moveBoard,
    // selectBoard and others turn that into a call without effect.
    const auto list = boards.get();
    const auto found = std::find(list.begin(), list.end(), board);
    if (!board || found == list.end()) return std::nullopt;
    return static_cast<int>(found - list.begin());
}

std::shared_ptr<PedalBoard> Fuzzmoor::addBoard() {
    assertMainThread();
    // The feed first: a live input the engine lacks is refused before any bus is taken.
    std::shared_ptr<FeedPassThrough> writer = _graph.feedWriter;
    // The -1 never reaches the wiring: without a feed bus the branch below runs and replaces it,
    // or buildFeed throws.
    int feedBus = _graph.feedBus ? static_cast<int>(_graph.feedBus->index) : -1;
    if (!_graph.feedBus || !writer) {
        const InputFeed feed = buildFeed();
        feedBus = feed.busIndex;
        writer = feed.writer;
    }

    auto board = std::make_shared<PedalBoard>(_engine, _clock);
    // The number is the list's size before the board joins it, plus one: with two boards present
    // the new one is "Board 3". Moving or removing boards does not renumber it.
    board->setLabel("Board " + std::to_string(boards.get().size() + 1));

    const double mute = flag(inputMuted.get());
    const MutablePassThrough::Parameters wiring{.inputBusIndex = feedBus,
                                                .outputBusIndex = static_cast<int>(board->headBus().index)};
    std::shared_ptr<MutablePassThrough> tap;
    if (inputSource.get().isTestLoop())
        tap = std::make_shared<TestLoopTap>(wiring);
    else
        tap = std::make_shared<HardwareInputPassThrough>(wiring);
    // Target and last output are both set, so a tap added while the input is muted starts out
    // muted and does not ramp there.
    tap->inputMuteNode()->update(mute);
    tap->inputMuteNode()->setPreviousOutputValue(mute);

    try {
        // Room in both lists is made before the engine takes the tap. The later push_back then
        // needs no allocation that could fail and leave a tap in the engine that _graph does not
        // know.
        _graph.testLoopTaps.reserve(_graph.testLoopTaps.size() + 1);
        _graph.inputPassThroughs.reserve(_graph.inputPassThroughs.size() + 1);
        _engine->add(tap, brellin::NodePosition::after(writer));
    } catch (...) {
        // The board is not in the list yet, so removeBoard could not clean it up; it is torn down
        // here before the error goes on to the caller.
        board->teardown();
        throw;
    }
    // The cast picks the list by the tap's real type. The static cast in the other branch holds
    // because only these two types are made above; a third kind would need its own branch.
    if (auto loopTap = std::dynamic_pointer_cast<TestLoopTap>(tap))
        _graph.testLoopTaps.push_back(std::move(loopTap));
    else
        _graph.inputPassThroughs.push_back(std::static_pointer_cast<HardwareInputPassThrough>(tap));
    // removeTap finds the tap again through this node.
    board->setHeadInputNode(tap);

    auto list = boards.get();
    list.push_back(board);
    boards.set(std::move(list));
    return board;
}

void Fuzzmoor::finalizeBoard(const std::shared_ptr<PedalBoard>& board) {
    assertMainThread();
    // When there are no post-mix buses the output stage writes straight to the engine's first two
    // outputs, buses 0 and 1.
    const std::optional<std::pair<int, int>> postMix = ensurePostMixBuses();

    BoardOutputMaster::Buses buses{
        .boardOutputBus = static_cast<int>(board->outputBus().index),
        .boardOutputBusRight = std::nullopt,
        .dryInputBus = static_cast<int>(board->headBus().index),
        .outputLeftBus = postMix ? postMix->first : 0,
        .outputRightBus = postMix ? postMix->second : 1,
    };
    if (const auto right = board->outputBusRight()) buses.boardOutputBusRight = static_cast<int>(right->index);
    auto master = std::make_shared<BoardOutputMaster>(buses);

    // Reserved ahead of the add for the same reason as the taps in addBoard: once the engine holds
    // the stage, recording it in _graph must not fail.
    _graph.outputMasters.reserve(_graph.outputMasters.size() + 1);
    // The stage reads the board's output, so it goes behind the board's last node; a board without
    // a tail node gets it at the end of the main group.
    if (const auto& tail = board->tailNode())
        _engine->add(master, brellin::NodePosition::after(tail));
    else
        _engine->add(master, brellin::NodePosition::tail(_engine->mainGroup()));

    _graph.outputMasters.push_back(master);
    board->setOutputMaster(master);
    board->setOutputStageNodes({.masterGainNode = master->masterGainNode(),
                                .selectGainNode = master->selectGainNode(),
                                .crossfadeTimeNode = master->crossfadeTimeNode(),
                                .boardBypassNode = master->boardBypassNode(),
                                .rigBypassNode = master->rigBypassNode(),
                                .rigVolumeNode = master->rigVolumeNode(),
                                .rigMuteNode = master->rigMuteNode()});

    const std::optional<int> active = activeBoardIndex.get();
    const std::optional<int> position = indexOf(board);
    // While one board is soloed a new one must not be heard beside it: with board 0 active, a
    // board finished at position 1 gets select gain 0. Without an active board the gain is left as
    // the stage made it.
    if (active && position != active) master->selectGainNode()->update(0.0);
    // The rig setters reach only boards that have a stage, so what they stored before this one
    // existed is applied now.
    if (rigBypassed.get()) master->rigBypassNode()->update(1.0);
    master->rigVolumeNode()->update(rigVolume.get());
    master->rigMuteNode()->update(flag(rigMuted.get()));
    // A board bypassed before its stage existed gets its bypass now.
    if (bypassedBoards.get().contains(board.get())) master->boardBypassNode()->update(1.0);
}

void Fuzzmoor::removeTap(const std::shared_ptr<PedalBoard>& board) {
    const std::shared_ptr<brellin::Synthesizer>& head = board->headInputNode();
    if (!head) return;
    // The tap leaves the engine and the _graph list of its own kind together; otherwise
    // setInputMuted would go on writing to a removed node.
    if (auto loopTap = std::dynamic_pointer_cast<TestLoopTap>(head)) {
        _engine->remove(loopTap);
        std::erase(_graph.testLoopTaps, loopTap);
    } else if (auto passThrough = std::dynamic_pointer_cast<HardwareInputPassThrough>(head)) {
        _engine->remove(passThrough);
        std::erase(_graph.inputPassThroughs, passThrough);
    }
}

void Fuzzmoor::removeBoard(const std::shared_ptr<PedalBoard>& board) {
    assertMainThread();
    const std::optional<int> index = indexOf(board);
    if (!index) return;
    // Recording ends only when the board is known to be in the list, and before any node is taken
    // out of the graph.
    stopRecording();

    // Output stage and tap go before teardown, while the board still refers to both. A board that
    // was never finalized has no stage and skips this step.
    if (const std::shared_ptr<BoardOutputMaster>& master = board->outputMaster()) {
        _engine->remove(master);
        std::erase(_graph.outputMasters, master);
    }
    removeTap(board);
    board->teardown();

    auto list = boards.get();
    list.erase(list.begin() + *index);
    boards.set(std::move(list));
    auto bypassed = bypassedBoards.get();
    // The set holds bare addresses. One left behind could match a later board allocated at the
    // same place, and finalizeBoard would then bypass that board.
    if (bypassed.erase(board.get()) > 0) bypassedBoards.set(std::move(bypassed));

    const std::optional<int> active = activeBoardIndex.get();
    // The index follows its board: with 2 active, removing board 0 makes it 1, removing board 2
    // leaves none active, and removing board 3 changes nothing.
    if (active == index)
        activeBoardIndex.set(std::nullopt);
    else if (active && *active > *index)
        activeBoardIndex.set(*active - 1);
}

void Fuzzmoor::moveBoard(const std::shared_ptr<PedalBoard>& board, int destination) {
    assertMainThread();
    const std::optional<int> index = indexOf(board);
    if (!index) return;
    auto list = boards.get();
    const std::optional<int> active = activeBoardIndex.get();
    // The active board is remembered by pointer, because its position may shift when another board
    // moves past it.
    std::shared_ptr<PedalBoard> solo;
    if (active && *active >= 0 && *active < static_cast<int>(list.size())) solo = list[static_cast<std::size_t>(*active)];

    // The destination counts positions after the board has been taken out. In A, B, C, moving A to
    // 1 gives B, A, C; moving it to 9 is cut to 2 and gives B, C, A.
    list.erase(list.begin() + *index);
    // A negative position would be undefined; it means the front.
    const int position = std::clamp(destination, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + position, board);
    // Passed as a copy, not moved, because the list is searched again below.
    boards.set(list);

    if (solo) {
        const auto found = std::find(list.begin(), list.end(), solo);
        activeBoardIndex.set(static_cast<int>(found - list.begin()));
    }
}

void Fuzzmoor::selectBoard(const std::shared_ptr<PedalBoard>& board, double crossfadeSeconds) {
    assertMainThread();
    const std::optional<int> index = indexOf(board);
    if (!index) return;
    const auto list = boards.get();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const PedalBoard::OutputStageNodes& nodes = list[i]->outputStageNodes();
        // A board without its output stage is skipped; finalizeBoard silences it later if another
        // board is active by then.
        if (!nodes.selectGainNode || !nodes.crossfadeTimeNode) continue;
        // The time is written ahead of the gain, so that the new time is in place for the change
        // it governs.
        nodes.crossfadeTimeNode->update(crossfadeSeconds);
        nodes.selectGainNode->update(flag(static_cast<int>(i) == *index));
    }
    activeBoardIndex.set(*index);
}

void Fuzzmoor::soloBoard(const std::shared_ptr<PedalBoard>& board, double crossfadeSeconds) {
    selectBoard(board, crossfadeSeconds);
}

void Fuzzmoor::selectAllBoards(double crossfadeSeconds) {
    assertMainThread();
    for (const auto& board : boards.get()) {
        const PedalBoard::OutputStageNodes& nodes = board->outputStageNodes();
        if (!nodes.selectGainNode || !nodes.crossfadeTimeNode) continue;
        nodes.crossfadeTimeNode->update(crossfadeSeconds);
        nodes.selectGainNode->update(1.0);
    }
    // No active index means no solo, so finalizeBoard will not silence boards added after this.
    activeBoardIndex.set(std::nullopt);
}

void Fuzzmoor::setBoardAudible(const std::shared_ptr<PedalBoard>& board, bool audible, double crossfadeSeconds) {
    assertMainThread();
    if (!indexOf(board)) return;
    const PedalBoard::OutputStageNodes& nodes = board->outputStageNodes();
    if (nodes.selectGainNode && nodes.crossfadeTimeNode) {
        nodes.crossfadeTimeNode->update(crossfadeSeconds);
        nodes.selectGainNode->update(flag(audible));
    }
    // A mix set board by board has no single active board, so the index is cleared even when just
    // one board stays audible.
    activeBoardIndex.set(std::nullopt);
}

bool Fuzzmoor::isBoardAudible(const std::shared_ptr<PedalBoard>& board) const {
    if (!board) return false;
    const auto& node = board->outputStageNodes().selectGainNode;
    // Reads the gain last asked for by a select call; a board without an output stage counts as
    // not audible.
    return node && node->value() > 0.5;
}

std::shared_ptr<PedalBoard> Fuzzmoor::board(const Pedal& containing) const {
    for (const auto& candidate : boards.get()) {
        // The search covers pedals inside parallel branches and stereo lanes too, and compares
        // addresses, so an equal pedal elsewhere does not match.
        const auto pedals = pedalsBySegment(*candidate);
        if (std::any_of(pedals.begin(), pedals.end(), [&](const auto& p) { return p.get() == &containing; }))
            return candidate;
    }
    return nullptr;
}

// ---- Rig-level controls ----------------------------------------------------------------

namespace {

using StageNode = std::shared_ptr<brellin::UIParamNode> PedalBoard::OutputStageNodes::*;

// The member pointer names which control of the stage to write, so volume, mute and bypass share
// one loop. Boards without a stage are skipped and take the stored value in finalizeBoard.
void writeStages(const std::vector<std::shared_ptr<PedalBoard>>& boards, StageNode node, double value) {
    for (const auto& board : boards)
        if (const auto& target = board->outputStageNodes().*node) target->update(value);
}

}  // namespace

void Fuzzmoor::setRigVolume(double volume) {
    assertMainThread();
    // NaN would turn every board's output, and every later save, into NaN.
    if (std::isnan(volume)) return;
    // Out-of-range values are clamped, infinities included: -0.5 becomes 0 and 1.5 becomes 1. The
    // clamped value is the one both written and stored.
    if (!(volume > 0.0)) volume = 0.0;
    if (volume > 1.0) volume = 1.0;
    writeStages(boards.get(), &PedalBoard::OutputStageNodes::rigVolumeNode, volume);
    rigVolume.set(volume);
}

void Fuzzmoor::toggleRigMuted() { setRigMuted(!rigMuted.get()); }

void Fuzzmoor::setRigMuted(bool muted) {
    assertMainThread();
    writeStages(boards.get(), &PedalBoard::OutputStageNodes::rigMuteNode, flag(muted));
    rigMuted.set(muted);
}

void Fuzzmoor::toggleRigBypassed() { setRigBypassed(!rigBypassed.get()); }

void Fuzzmoor::setRigBypassed(bool bypassed) {
    assertMainThread();
    writeStages(boards.get(), &PedalBoard::OutputStageNodes::rigBypassNode, flag(bypassed));
    rigBypassed.set(bypassed);
}

void Fuzzmoor::setInputMuted(bool muted) {
    assertMainThread();
    const bool running = _engine->isRunning();
    const double value = flag(muted);
    auto write = [&](const MutablePassThrough& tap) {
        tap.inputMuteNode()->update(value);
        // A stopped engine starts the tap at the value, without a ramp.
        if (!running) tap.inputMuteNode()->setPreviousOutputValue(value);
    };
    for (const auto& tap : _graph.testLoopTaps) write(*tap);
    for (const auto& tap : _graph.inputPassThroughs) write(*tap);
    // Stored for taps that do not exist yet; addBoard starts them from this value.
    inputMuted.set(muted);
}

void Fuzzmoor::toggleInputMuted() { setInputMuted(!inputMuted.get()); }

void Fuzzmoor::setBoardBypassed(const std::shared_ptr<PedalBoard>& board, bool bypassed) {
    assertMainThread();
    if (!indexOf(board)) return;
    if (const auto& node = board->outputStageNodes().boardBypassNode) node->update(flag(bypassed));
    // The bypass is remembered even when the board has no stage to write to, and finalizeBoard
    // applies it once there is one.
    auto set = bypassedBoards.get();
    if (bypassed)
        set.insert(board.get());
    else
        set.erase(board.get());
    bypassedBoards.set(std::move(set));
}

bool Fuzzmoor::isBoardBypassed(const std::shared_ptr<PedalBoard>& board) const {
    return board && bypassedBoards.get().contains(board.get());
}

// ---- Scope tap -------------------------------------------------------------------------

void Fuzzmoor::installScopeTap(int bufferSize) {
    assertMainThread();
    platform::precondition(!_engine->isRunning(), "Fuzzmoor::installScopeTap: the engine must be stopped");
    std::vector<std::int64_t> buses;
    const int outputs = _engine->numOutputChannels();
    const int inputs = _engine->numInputChannels();
    // Output buses are numbered first and inputs follow them, but the inputs are captured first:
    // two outputs and two inputs give the lanes 2, 3, 0, 1.
    for (int k = 0; k < inputs; ++k) buses.push_back(outputs + k);
    for (int k = 0; k < outputs; ++k) buses.push_back(k);
    // Without any channel there is nothing to capture, so the old tap is cleared from the engine
    // and from scopeTap alike.
    if (buses.empty()) {
        _engine->setScopeTap(nullptr);
        scopeTap.set(nullptr);
        return;
    }
    auto capture = std::make_shared<brellin::ScopeCapture>(std::move(buses), bufferSize);
    _engine->setScopeTap(capture);
    scopeTap.set(std::move(capture));
}

std::string Fuzzmoor::scopeLaneLabel(int bus) const {
    const int outputs = _engine->numOutputChannels();
    // Undoes the numbering used in installScopeTap: with two outputs, bus 1 is "Out R" and bus 2
    // is "In 0", while with four outputs bus 2 is "Out 2".
    if (bus < outputs) {
        if (bus == 0) return "Out L";
        if (bus == 1) return "Out R";
        return "Out " + std::to_string(bus);
    }
    return "In " + std::to_string(bus - outputs);
}

}  // namespace fuzzmoor
