// The session as a saved rig and back: what a capture holds, what a load
// applies and keeps, board rebuilds, value-only recall, and loads that fail
// without costing the player the rig.
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PresetError.h"
#include "BrellinFuzzmoor/State/StereoLanesState.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/AtomicFile.h"
#include "Platform/JsonError.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

/// A board whose build fails: an unzip on a mono board.
BoardState unbuildableBoard() {
    // The unzip is the first segment, so no pedal before it can widen the chain. Building the
    // board throws FuzzmoorError::cannotUnzipMonoChain, which the rebuild and load tests below
    // rely on.
    return boardOf("Broken", {StereoUnzipState{.left = {}, .right = {}, .route = StereoRoute::stereo}});
}

/// What the engine reports when the armed kind's graph cannot be built.
const std::string armedKindFailure = std::string("Synthesizer.rebuildGraph() failed: ") + ArmedThrowingTestPedal::message;

// A pedal record whose "time" follows a quarter note, so its value after a load tells which tempo
// was applied: 1.0 s at 60 bpm, 0.5 s at 120.
PedalState syncedRecord() {
    PedalState record = pedalRecord(SyncTestPedal::typeName);
    record.tempoSync = std::map<std::string, TempoSync>{{"time", TempoSync::division(NoteDivision::quarter)}};
    return record;
}

TEST(FuzzmoorPresetTest, ACaptureLeavesOutEmptyListsAndAnUnfinishedRouterRecordsUnitLevels) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Solo", {pedalSegment(IdentityTestPedal::typeName)})};
    fuzzmoor.buildRig(record);

    FuzzmoorState captured = fuzzmoor.captureState();
    EXPECT_EQ(captured.version, presetFormatVersion);
    // These fields are optional. An empty list is captured as an absent value and not as a present
    // empty one, and the checks here test for presence.
    EXPECT_FALSE(captured.routers);
    EXPECT_FALSE(captured.preChain);
    EXPECT_FALSE(captured.postChain);
    EXPECT_FALSE(captured.midiMap);
    EXPECT_EQ(captured.bpm, 120.0);
    EXPECT_EQ(captured.tempoEnabled, true);
    EXPECT_EQ(captured.inputSource, InputSource::testLoop());
    EXPECT_EQ(captured.numInputChannels, 1);
    EXPECT_EQ(captured.numOutputChannels, 2);
    ASSERT_EQ(captured.boards.size(), 1u);
    // The board's id comes through build and capture unchanged, which lets a record be matched to
    // its board.
    EXPECT_EQ(captured.boards.front().id, record.boards.front().id);
    EXPECT_EQ(captured.boards.front().label, "Solo");

    // The router is made and filled but never finished. It still has to appear in the capture, so
    // a rig saved halfway through an edit keeps its pedals.
    const auto router = fuzzmoor.makeChainRouter();
    router->addToA(std::make_shared<IdentityTestPedal>());
    // 0.25 differs from the unit level, so the check on branchB shows that the capture reads the
    // splitter and does not fill in a default.
    router->splitter()->setBranchBEnabled(0.25);
    captured = fuzzmoor.captureState();
    ASSERT_TRUE(captured.routers);
    ASSERT_EQ(captured.routers->size(), 1u);
    const ChainRouterState& routed = captured.routers->front();
    EXPECT_EQ(routed.boardA.size(), 1u);
    // Side B has no pedals, yet its branch level is recorded all the same.
    EXPECT_TRUE(routed.boardB.empty());
    EXPECT_EQ(routed.branchA, 1.0);
    EXPECT_EQ(routed.branchB, 0.25);
    // Nothing here set a merger level, so both are recorded as 1.0.
    EXPECT_EQ(routed.mergerLevelA, 1.0);
    EXPECT_EQ(routed.mergerLevelB, 1.0);
}

TEST(FuzzmoorPresetTest, ALoadAppliesWhatTheRecordHoldsAndKeepsWhatItDoesNot) {
    // One load scenario. `before` prepares the session and may be empty, `record` edits the common
    // base record, and `check` looks at the session after the load.
    struct Case {
        std::string name;
        std::function<void(Fuzzmoor&)> before;
        std::function<void(FuzzmoorState&)> record;
        bool keepingCurrentInput;
        std::function<void(Fuzzmoor&)> check;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The session has one input channel, so live channel 0 exists and channel 3 does not.
    const std::vector<Case> cases{
        {"a live channel the engine lacks falls back to the test loop",
         [](Fuzzmoor& f) { f.assignInputSource(InputSource::liveInput(0)); },
         [](FuzzmoorState& r) { r.inputSource = InputSource::liveInput(3); }, false,
         [](Fuzzmoor& f) { EXPECT_EQ(f.inputSource.get(), InputSource::testLoop()); }},
        {"a live channel the engine has is taken", {},
         [](FuzzmoorState& r) { r.inputSource = InputSource::liveInput(0); }, false,
         [](Fuzzmoor& f) {
             // Taking the live input also shows in the graph: one input pass-through stands for
             // the one channel in use.
             EXPECT_EQ(f.inputSource.get(), InputSource::liveInput(0));
             EXPECT_EQ(f.sessionGraph().inputPassThroughs.size(), 1u);
         }},
        {"keeping the current input", [](Fuzzmoor& f) { f.assignInputSource(InputSource::liveInput(0)); },
         [](FuzzmoorState& r) { r.inputSource = InputSource::testLoop(); }, true,
         [](Fuzzmoor& f) { EXPECT_EQ(f.inputSource.get(), InputSource::liveInput(0)); }},
        {"no bpm, no tempo flag, no map",
         [](Fuzzmoor& f) {
             // All three are moved off their defaults first, so a value that was kept can be told
             // from one that was reset.
             f.setBpm(90.0);
             f.setTempoEnabled(false);
             f.assignMidiMap(everyCaseMIDIMap());
         },
         [](FuzzmoorState& r) {
             // The base record holds 120 bpm and sync on, so both have to be removed to make them
             // absent.
             r.bpm.reset();
             r.tempoEnabled.reset();
         },
         false,
         [](Fuzzmoor& f) {
             // Absence means two different things here. A missing tempo or flag keeps the
             // session's value, while a missing MIDI map clears the current one.
             EXPECT_EQ(f.clock()->bpm(), 90.0);
             EXPECT_FALSE(f.tempoEnabled.get());
             EXPECT_FALSE(f.midiMap.get());
         }},
        {"a map, a tempo and sync off are taken", {},
         [](FuzzmoorState& r) {
             r.midiMap = everyCaseMIDIMap();
             r.bpm = 100.0;
             r.tempoEnabled = false;
         },
         false,
         [](Fuzzmoor& f) {
             EXPECT_EQ(f.midiMap.get(), everyCaseMIDIMap());
             EXPECT_EQ(f.clock()->bpm(), 100.0);
             EXPECT_FALSE(f.tempoEnabled.get());
         }},
        {"a zero tempo is ignored", {}, [](FuzzmoorState& r) { r.bpm = 0.0; }, false,
         [](Fuzzmoor& f) { EXPECT_EQ(f.clock()->bpm(), 120.0); }},
        {"a negative tempo is ignored", {}, [](FuzzmoorState& r) { r.bpm = -80.0; }, false,
         [](Fuzzmoor& f) { EXPECT_EQ(f.clock()->bpm(), 120.0); }},
        {"a NaN tempo is ignored", {}, [](FuzzmoorState& r) { r.bpm = std::nan(""); }, false,
         [](Fuzzmoor& f) { EXPECT_EQ(f.clock()->bpm(), 120.0); }},
        {"an infinite tempo is ignored", {}, [inf](FuzzmoorState& r) { r.bpm = inf; }, false,
         [](Fuzzmoor& f) { EXPECT_EQ(f.clock()->bpm(), 120.0); }},
        {"pre-board pedals without boards build their chain", {},
         [](FuzzmoorState& r) {
             // With no boards in the record, the pre-board chain has to be built for its own sake.
             // The feed writer must exist even though no board reads from it yet.
             r.boards.clear();
             r.preChain = {pedalRecord(NegatingTestPedal::typeName)};
         },
         false,
         [](Fuzzmoor& f) {
             EXPECT_EQ(f.preBoardPedals().size(), 1u);
             EXPECT_NE(f.sessionGraph().feedWriter, nullptr);
         }},
        {"rig bypass, solo and board bypasses go; volume and mutes stay",
         [](Fuzzmoor& f) {
             // This board is selected and bypassed, then replaced by the load. The checks
             // therefore look at the session's state and at the newly loaded board, not at this
             // one.
             const auto board = f.addBoard();
             f.finalizeBoard(board);
             f.selectBoard(board, 0.1);
             f.setBoardBypassed(board, true);
             f.setRigBypassed(true);
             f.setRigVolume(0.4);
             f.setRigMuted(true);
             f.setInputMuted(true);
         },
         [](FuzzmoorState&) {}, false,
         [](Fuzzmoor& f) {
             // Rig bypass, the active board and the bypassed set belong to the rig being replaced
             // and are reset. Volume and the two mutes are the player's own settings and outlive
             // it.
             EXPECT_FALSE(f.rigBypassed.get());
             EXPECT_FALSE(f.activeBoardIndex.get());
             EXPECT_TRUE(f.bypassedBoards.get().empty());
             EXPECT_EQ(f.rigVolume.get(), 0.4);
             EXPECT_TRUE(f.rigMuted.get());
             EXPECT_TRUE(f.inputMuted.get());
             // The kept volume must also reach the nodes of the new board, which did not exist
             // when 0.4 was set. Checking the property alone would miss a board that plays at full
             // volume.
             for (const auto& board : f.boards.get()) {
                 EXPECT_TRUE(f.isBoardAudible(board));
                 EXPECT_EQ(board->outputStageNodes().rigVolumeNode->value(), 0.4);
                 EXPECT_EQ(board->outputStageNodes().rigBypassNode->value(), 0.0);
                 EXPECT_EQ(board->outputStageNodes().masterGainNode->value(), 0.8);
             }
         }},
        {"synced parameters follow the recorded tempo", {},
         [](FuzzmoorState& r) {
             r.bpm = 60.0;
             // Appended after the base record's pedal, so the check can find it as the last pedal
             // of the session.
             r.boards.front().segments.push_back(syncedRecord());
         },
         false,
         [](Fuzzmoor& f) {
             const auto pedals = f.allPedals();
             // A fatal check leaves this lambda and not the whole test, which is enough to protect
             // the call to back() below.
             ASSERT_FALSE(pedals.empty());
             EXPECT_DOUBLE_EQ(static_cast<SyncTestPedal&>(*pedals.back()).time.value(), 1.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new engine and session, so nothing carries over and the cases may stand
        // in any order.
        SessionRig rig;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        // Cases written with {} have no preparation, and calling an empty std::function would
        // throw.
        if (c.before) c.before(fuzzmoor);
        FuzzmoorState record = rigRecord();
        record.boards = {boardOf("Loaded", {pedalSegment(IdentityTestPedal::typeName)})};
        // Tempo and sync are set before the case edits the record, so a case that leaves them
        // alone loads 120 bpm with sync on.
        record.bpm = 120.0;
        record.tempoEnabled = true;
        c.record(record);
        fuzzmoor.loadRig(record, c.keepingCurrentInput);
        // The count is taken from the record after the case edited it. That covers the case
        // without boards, and it shows that a board added beforehand was replaced and not joined
        // by the loaded one.
        EXPECT_EQ(fuzzmoor.boards.get().size(), record.boards.size());
        c.check(fuzzmoor);
    }
}

TEST(FuzzmoorPresetTest, RebuildingABoardKeepsItsPlaceAndAFailedRebuildKeepsTheOldBoard) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    for (const char* label : {"One", "Two", "Three"})
        record.boards.push_back(boardOf(label, {pedalSegment(IdentityTestPedal::typeName)}));
    fuzzmoor.buildRig(record);
    // A copy of the list that also shares ownership of the boards, so the replaced board stays
    // alive and its pointer can still be compared.
    const auto old = fuzzmoor.boards.get();

    BoardState edited = boardOf("Edited", {pedalSegment(NegatingTestPedal::typeName)});
    const auto rebuilt = fuzzmoor.rebuildBoard(old[1], edited);
    // The new board stands in the middle, where the old one was, and its neighbours are the same
    // objects as before.
    EXPECT_EQ(fuzzmoor.boards.get(), (std::vector<std::shared_ptr<PedalBoard>>{old[0], rebuilt, old[2]}));
    // The id comes from the record passed in and not from the board it replaces. Code that holds
    // on to an id must put it into the record to keep it.
    EXPECT_EQ(rebuilt->id(), edited.id);
    EXPECT_EQ(rebuilt->label(), "Edited");
    EXPECT_NE(rebuilt->outputMaster(), nullptr);

    // Taken after the successful rebuild, as the order that the failing one must leave alone.
    const auto order = mainGroupOrder(rig.engine());
    EXPECT_THROW(fuzzmoor.rebuildBoard(rebuilt, unbuildableBoard()), FuzzmoorError);
    EXPECT_EQ(fuzzmoor.boards.get(), (std::vector<std::shared_ptr<PedalBoard>>{old[0], rebuilt, old[2]}));
    // The unchanged node order shows that a failed rebuild leaves the running board where it was
    // in the engine.
    EXPECT_EQ(mainGroupOrder(rig.engine()), order);
}

TEST(FuzzmoorPresetTest, ASeedBoardIsRebuiltCompleteFromItsCaptureWithOnePedalMore) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    // finalizeBoard is never called on this board. The test shows that rebuildBoard completes its
    // result by itself, so the caller need not finalize it.
    const auto board = fuzzmoor.addBoard();
    // This is the free function that captures a single board, not the session's method of the same
    // name.
    BoardState seeded = captureState(*board);
    seeded.segments.push_back(pedalRecord(ControlsTestPedal::typeName));
    const auto complete = fuzzmoor.rebuildBoard(board, seeded);

    EXPECT_EQ(fuzzmoor.boards.get(), (std::vector<std::shared_ptr<PedalBoard>>{complete}));
    // The label given by addBoard travels through the capture into the rebuilt board.
    EXPECT_EQ(complete->label(), "Board 1");
    ASSERT_EQ(complete->pedals().size(), 1u);
    EXPECT_EQ(complete->pedals().front()->displayName(), ControlsTestPedal::typeName);
    EXPECT_EQ(static_cast<ControlsTestPedal&>(*complete->pedals().front()).drive.value(), 1.0);
    // The output master and the single test loop tap show that the new board is wired at both
    // ends, and that the board it replaced left no second tap behind.
    EXPECT_NE(complete->outputMaster(), nullptr);
    EXPECT_EQ(fuzzmoor.sessionGraph().testLoopTaps.size(), 1u);
}

TEST(FuzzmoorPresetTest, ApplyStateWritesTheLeadingBoardsAndGoesOnPastAFailedRebuild) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    // Each board stands for one outcome: a rebuild that works, a rebuild that fails, a value
    // written without a rebuild, and a board that has no record.
    record.boards = {boardOf("Rebuilt", {pedalSegment(RebuildTestPedal::typeName)}),
                     boardOf("Failing", {pedalSegment(RebuildTestPedal::typeName), pedalSegment(ArmedThrowingTestPedal::typeName)}),
                     boardOf("Valued", {pedalSegment(ControlsTestPedal::typeName)}),
                     boardOf("Untouched", {pedalSegment(ControlsTestPedal::typeName)})};
    fuzzmoor.buildRig(record);
    // Holds the old boards so that a replaced one can be told from one kept in place by comparing
    // pointers.
    const auto before = fuzzmoor.boards.get();

    FuzzmoorState values = fuzzmoor.captureState();
    values.boards.pop_back();  // fewer records than boards
    // A reference into `values`, so the write below edits the state that is applied. std::get
    // throws if the segment is not a plain pedal.
    auto& rebuildSwitch = std::get<PedalState>(values.boards[0].segments[0]).switchValues;
    // Guards the index used on the next line.
    ASSERT_EQ(rebuildSwitch.size(), 2u);
    rebuildSwitch[1] = 0.0;  // Voicing: takes a new graph
    // This board also needs a new graph, and that graph includes the armed pedal, so its rebuild
    // is the one that fails.
    std::get<PedalState>(values.boards[1].segments[0]).switchValues[1] = 0.0;
    std::get<PedalState>(values.boards[2].segments[0]).knobValues[0] = 1.5;  // Drive
    // Armed after buildRig, which had to build this kind once. The switch is static and so shared
    // by every pedal of the kind; it is turned off again right after the call under test.
    ArmedThrowingTestPedal::arm(true);
    LogCapture log;
    fuzzmoor.applyState(values);
    ArmedThrowingTestPedal::arm(false);

    const auto after = fuzzmoor.boards.get();
    ASSERT_EQ(after.size(), 4u);
    // A new object with the old id: the record was captured from this board, so the id survives
    // even though the board was replaced.
    EXPECT_NE(after[0], before[0]) << "rebuilt";
    EXPECT_EQ(after[0]->id(), before[0]->id());
    EXPECT_EQ(static_cast<RebuildTestPedal&>(*after[0]->pedals().front()).voicing.value(), 0.0);
    // A failed rebuild keeps the old board object in its place. The error is logged and not
    // thrown, and exactly one line is expected.
    EXPECT_EQ(after[1], before[1]) << "its rebuild failed";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] board rebuild after recall failed: " + armedKindFailure}));
    // This board comes after the failing one, so its new value shows that the loop went on.
    EXPECT_EQ(static_cast<ControlsTestPedal&>(*after[2]->pedals().front()).drive.value(), 1.5);
    // Records are matched to boards by position, so the fourth board, which has none, keeps both
    // its object and its value.
    EXPECT_EQ(after[3], before[3]);
    EXPECT_EQ(static_cast<ControlsTestPedal&>(*after[3]->pedals().front()).drive.value(), 1.0);
}

TEST(FuzzmoorPresetTest, AFailedLoadKeepsTheRigThePlayerHad) {
    // One failing load. `load` must throw, `checkError` examines what was thrown, and `lines` is
    // the exact log expected, where an empty list means silence.
    struct Case {
        std::string name;
        std::function<void(Fuzzmoor&)> load;
        std::function<void(const std::exception_ptr&)> checkError;
        bool tornDown;  // the old rig left the engine and came back
        std::vector<std::string> lines;
    };
    // Besides the broken board, the record changes the input source, the pre-board chain and the
    // tempo. If a failed load left any of these behind, the captured state would differ from the
    // one before.
    auto failingRecord = [] {
        FuzzmoorState record = rigRecord();
        record.boards = {unbuildableBoard()};
        record.inputSource = InputSource::liveInput(0);
        record.preChain = {pedalRecord(NegatingTestPedal::typeName)};
        record.bpm = 60.0;
        return record;
    };
    // Makes a checker for one expected error. An exception_ptr cannot be inspected directly, so it
    // is rethrown to recover its type, and any other type is reported as a failure.
    auto expectFuzzmoorError = [](FuzzmoorError expected) {
        return [expected](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const FuzzmoorError& thrown) {
                EXPECT_EQ(thrown, expected);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    // Compares the kind and the path of the error, so a wrong type must be reported at the field
    // that caused it, here "bpm".
    auto expectJsonError = [](std::string path, platform::JsonError::Kind kind) {
        return [path, kind](const std::exception_ptr& error) {
            try {
                std::rethrow_exception(error);
            } catch (const platform::JsonError& thrown) {
                EXPECT_EQ(thrown.kind(), kind);
                EXPECT_EQ(thrown.path(), path);
            } catch (...) {
                ADD_FAILURE() << "another error";
            }
        };
    };
    const std::vector<Case> cases{
        {"a record whose build fails", [&](Fuzzmoor& f) { f.loadRig(failingRecord(), false); },
         expectFuzzmoorError(FuzzmoorError::cannotUnzipMonoChain()), true, {}},
        {"version 2",
         [](Fuzzmoor& f) {
             FuzzmoorState record = rigRecord();
             // The version is refused before the old rig is touched, so tornDown is false and the
             // node order must stay identical.
             record.version = 2;
             f.loadRig(record, false);
         },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const PresetError& thrown) {
                 EXPECT_EQ(thrown, PresetError::unsupportedVersion(2));
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
         },
         false, {}},
        {"truncated JSON", [](Fuzzmoor& f) { f.loadRigData(R"({"version": 1, "boards": [)"); },
         [](const std::exception_ptr& error) {
             try {
                 std::rethrow_exception(error);
             } catch (const platform::JsonError& thrown) {
                 EXPECT_EQ(thrown.kind(), platform::JsonError::Kind::malformed);
                 // Malformed text must also report where parsing stopped, which a caller can show
                 // to the player.
                 EXPECT_TRUE(thrown.position());
             } catch (...) {
                 ADD_FAILURE() << "another error";
             }
         },
         false, {}},
        {"mistyped JSON", [](Fuzzmoor& f) { f.loadRigData(R"({"version": 1, "boards": [], "bpm": "fast"})"); },
         expectJsonError("bpm", platform::JsonError::Kind::wrongType), false, {}},
        {"a failed build whose restore fails too",
         [&](Fuzzmoor& f) {
             // Armed here, when the old rig is already playing. The load fails on the unzip, and
             // the restore then fails on the armed pedal in "Kept". The caller still receives the
             // first error, and the second one goes to the log.
             ArmedThrowingTestPedal::arm(true);
             f.loadRig(failingRecord(), false);
         },
         expectFuzzmoorError(FuzzmoorError::cannotUnzipMonoChain()), true,
         {"[Fuzzmoor] restoring the previous rig failed: " + armedKindFailure}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        FuzzmoorState old = rigRecord();
        // The armed kind is part of the old rig so that one case can make its restore fail. In the
        // other cases it is unarmed and builds normally.
        old.boards = {boardOf("Kept", {pedalSegment(IdentityTestPedal::typeName), pedalSegment(ArmedThrowingTestPedal::typeName)}),
                      boardOf("Also kept", {pedalSegment(WidenerTestPedal::typeName)})};
        // The post-board chain, the map and a tempo other than 120 give the comparison something
        // to lose if a restore is incomplete.
        old.postChain = {pedalRecord(NegatingTestPedal::typeName)};
        old.midiMap = everyCaseMIDIMap();
        old.bpm = 96.0;
        fuzzmoor.loadRig(old, false);
        const FuzzmoorState before = fuzzmoor.captureState();
        const auto order = mainGroupOrder(rig.engine());
        // Started after the first load, so the lines it holds come from the load under test.
        LogCapture log;

        // The error is stored and checked later, so the switch can be turned off before any check
        // runs.
        std::exception_ptr error;
        try {
            c.load(fuzzmoor);
        } catch (...) {
            error = std::current_exception();
        }
        // Must stand before the fatal check below, which would leave the test with the kind still
        // armed for the tests that follow.
        ArmedThrowingTestPedal::arm(false);
        ASSERT_TRUE(error);
        c.checkError(error);
        EXPECT_EQ(log.lines(), c.lines);
        if (!c.lines.empty()) continue;  // the restore failed: the rig is gone, said aloud
        EXPECT_EQ(fuzzmoor.captureState(), before);
        // A rig that was torn down and restored is held to the same number of nodes, and one that
        // was never touched to exactly the same order.
        if (c.tornDown)
            EXPECT_EQ(mainGroupOrder(rig.engine()).size(), order.size());
        else
            EXPECT_EQ(mainGroupOrder(rig.engine()), order);
    }
}

TEST(FuzzmoorPresetTest, SaveRigWritesAtomicallyAndRefusesAMissingFolder) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Saved", {pedalSegment(ControlsTestPedal::typeName)})};
    fuzzmoor.loadRig(record, false);
    TempFolder folder;
    const auto file = folder.path() / "rig.json";
    fuzzmoor.saveRig(file);
    // Captured before the teardown, as the state that the file has to bring back.
    const FuzzmoorState saved = fuzzmoor.captureState();
    // Empties the session first, so what is compared afterwards can only have come from the file.
    fuzzmoor.teardown();
    fuzzmoor.loadRig(file);
    EXPECT_EQ(fuzzmoor.captureState(), saved);
    // Saving does not create the missing parent folder but throws. Loading a missing file throws
    // another type, so a caller that handles both needs two handlers.
    EXPECT_THROW(fuzzmoor.saveRig(folder.path() / "missing" / "rig.json"), platform::AtomicFileError);
    EXPECT_THROW(fuzzmoor.loadRig(folder.path() / "missing.json"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace fuzzmoor::test
