// The controller's dispatch of the rig's map: which bindings a message runs,
// what values a controller writes, and what every action and pedal action
// does to the live rig.
#include "BrellinFuzzmoor/Midi/MIDIController.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Uuid.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

using Calls = std::vector<std::string>;

// Reads the node's current value, which is what a dispatched message changes on the live rig.
double valueOf(const std::shared_ptr<brellin::UIParamNode>& node) { return node->value(); }

TEST(MIDIControllerDispatchTest, ABindingOnAnyChannelAnswersAllSixteenAndOneOnAChannelOnlyThatOne) {
    MIDIControllerRig rig;
    auto any = std::make_shared<KnobGainTestPedal>();
    auto third = std::make_shared<KnobGainTestPedal>();
    rig.addBoard({any, third});
    // Both bindings listen to controller 7. The first names no channel and the second names
    // channel 3, counted from zero like the loop below.
    rig.fuzzmoor().assignMidiMap(mapOf({}, {controllerBinding(7, pedalControl(*any, 0)), controllerBinding(7, pedalControl(*third, 0), 3)}));
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        SCOPED_TRACE(int(channel));
        // The third pedal is put back to 10 each round. Otherwise the value written on channel 3
        // would remain and hide what the later channels do.
        third->gain.set(10.0);
        // The channel number doubles as the controller value, so the expected gain differs each
        // round: channel 3 gives 3 / 127 * 10, about 0.236.
        rig.controller->dispatchControlChange(7, channel, channel);
        EXPECT_DOUBLE_EQ(valueOf(any->gain.node()), channel / 127.0 * 10.0);
        EXPECT_DOUBLE_EQ(valueOf(third->gain.node()), channel == 3 ? 3 / 127.0 * 10.0 : 10.0);
        // 127 would move a gain to 10, so an unchanged value shows that controller 8 was ignored.
        rig.controller->dispatchControlChange(8, channel, 127);  // another controller: nothing
        EXPECT_DOUBLE_EQ(valueOf(any->gain.node()), channel / 127.0 * 10.0);
    }

    // Program changes match the same way.
    rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::RigMute{}, 3)}));
    // First the right program arrives on the wrong channel, then the wrong program on the right
    // channel. Only the pair 5 and 3 mutes the rig.
    rig.controller->dispatchProgramChange(5, 2);
    rig.controller->dispatchProgramChange(4, 3);
    EXPECT_FALSE(rig.fuzzmoor().rigMuted.get());
    rig.controller->dispatchProgramChange(5, 3);
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get());
}

// A transport pedal whose action clears the map runs first; the second
// binding of the same program still runs, after it.
TEST(MIDIControllerDispatchTest, EveryMatchingBindingRunsInMapOrderOverTheMapReadWhenTheMessageArrived) {
    MIDIControllerRig rig;
    auto transport = std::make_shared<TransportTestPedal>();
    auto gain = std::make_shared<KnobGainTestPedal>();
    rig.addBoard({transport, gain});
    // Empty until the transport action runs, so comparing it with false later proves both that the
    // action ran and that the mute had not happened yet.
    std::optional<bool> mutedAtToggle;
    transport->onToggle = [&] {
        mutedAtToggle = rig.fuzzmoor().rigMuted.get();
        // The map is cleared while the dispatch is still working through its bindings. The second
        // binding on program 5 can run only if the dispatch holds the map it read at the start.
        rig.fuzzmoor().assignMidiMap(std::nullopt);
    };
    // The binding on program 6 sits between the two on program 5, so the dispatch has to step over
    // a binding that does not match and carry on.
    rig.fuzzmoor().assignMidiMap(mapOf({programBinding(5, MIDIMap::PedalAction{transport->id(), MIDIMap::PedalPrimaryTransport{}}),
                                        programBinding(6, MIDIMap::TunerToggle{}), programBinding(5, MIDIMap::RigMute{})}));
    rig.controller->dispatchProgramChange(5, 0);
    EXPECT_EQ(transport->toggles, 1);
    EXPECT_EQ(mutedAtToggle, false);
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get());
    EXPECT_FALSE(rig.fuzzmoor().tunerEngaged.get());
    EXPECT_EQ(rig.fuzzmoor().midiMap.get(), std::nullopt);
    rig.controller->dispatchProgramChange(5, 0);  // no map: nothing
    EXPECT_EQ(transport->toggles, 1);

    // Two controller bindings on one controller both follow.
    rig.fuzzmoor().assignMidiMap(mapOf({}, {controllerBinding(7, pedalControl(*gain, 0)), controllerBinding(7, MIDIMap::RigVolume{})}));
    // One message reaches both targets, each scaled to its own range: 127 is 10 on the gain and 1
    // on the rig volume.
    rig.controller->dispatchControlChange(7, 9, 127);
    EXPECT_DOUBLE_EQ(valueOf(gain->gain.node()), 10.0);
    EXPECT_DOUBLE_EQ(rig.fuzzmoor().rigVolume.get(), 1.0);
    rig.controller->dispatchControlChange(7, 9, 0);
    EXPECT_DOUBLE_EQ(valueOf(gain->gain.node()), 0.0);
    EXPECT_DOUBLE_EQ(rig.fuzzmoor().rigVolume.get(), 0.0);
}

TEST(MIDIControllerDispatchTest, AControllerValueMapsOntoTheTargetsRangeInvertedOrNotAndUnclamped) {
    struct Case {
        const char* target;
        std::uint8_t value;
        bool inverted;
        double expected;
    };
    const double tolerance = 1e-12;
    // The value becomes a fraction v / 127, or 1 - v / 127 when inverted, and is then stretched
    // over the target's range. For the gain, 64 gives 64 / 127 * 10, about 5.04, and inverted 63 /
    // 127 * 10, about 4.96. For presence, 0 gives the lower end, -1.
    const Case cases[] = {
        {"gain", 0, false, 0.0},
        {"gain", 127, false, 10.0},
        {"gain", 0, true, 10.0},
        {"gain", 127, true, 0.0},
        {"gain", 64, false, 64.0 / 127.0 * 10.0},  // about 5.0394
        {"gain", 64, true, 63.0 / 127.0 * 10.0},
        {"presence", 0, false, -1.0},  // a slider over -1...1: nothing is clamped to 0...1
        {"presence", 127, false, 1.0},
        {"board level", 64, false, 64.0 / 127.0},
        {"board level", 127, true, 0.0},
        {"rig volume", 64, false, 0.50394},
        {"rig volume", 64, true, 0.49606},
        {"rig volume", 0, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << int(c.value) << (c.inverted ? " inverted" : ""));
        // Each case has its own rig, so the value read at the end cannot come from an earlier
        // message.
        MIDIControllerRig rig;
        auto gain = std::make_shared<KnobGainTestPedal>();
        auto controls = std::make_shared<ControlsTestPedal>();
        const auto board = rig.addBoard({gain, controls});
        // Copied into a string so that the comparisons below look at the text and not at pointers.
        const std::string target = c.target;
        // ControlsTestPedal: Drive, Tone, Mix, Level, then the slider Presence.
        const MIDIMap::CCTarget bound = target == "gain"       ? pedalControl(*gain, 0)
                                        : target == "presence" ? pedalControl(*controls, 4)
                                        : target == "board level"
                                            ? boardLevel(*board)
                                            : MIDIMap::CCTarget(MIDIMap::RigVolume{});
        rig.fuzzmoor().assignMidiMap(mapOf({}, {controllerBinding(1, bound, std::nullopt, c.inverted)}));
        rig.controller->dispatchControlChange(1, 0, c.value);
        // Knob, slider and board level are read from their nodes, while the rig volume is a
        // property of the session and has no node here.
        const double heard = target == "gain"        ? valueOf(gain->gain.node())
                             : target == "presence"  ? valueOf(controls->presence.node())
                             : target == "board level" ? valueOf(board->outputStageNodes().masterGainNode)
                                                       : rig.fuzzmoor().rigVolume.get();
        // The rig volume cases are written to five decimals, so they need the wider tolerance: 64
        // / 127 is 0.503937, about 3e-6 away from 0.50394.
        EXPECT_NEAR(heard, c.expected, target == "rig volume" ? 5e-6 : tolerance);
    }
}

TEST(MIDIControllerDispatchTest, ResolvingFindsTheLiveNodeAndRangeWithFreshHintsOrNothing) {
    MIDIControllerRig rig;
    auto gain = std::make_shared<KnobGainTestPedal>();
    const auto board = rig.addBoard({gain});
    board->setLabel("Lead");
    // This board is added directly to the session and not through the rig helper. Its level must
    // not resolve, although its id belongs to a board that exists.
    const auto unfinished = rig.fuzzmoor().addBoard();

    // The names in the target are out of date on purpose. The lookup goes by pedal id and control
    // index, and the result must carry the current names.
    const auto knob = rig.controller->resolveCC(
        MIDIMap::PedalControl{gain->id(), 0, "Old", "Old"});
    ASSERT_TRUE(knob);
    EXPECT_EQ(knob->node, gain->gain.node());
    EXPECT_EQ(knob->range, KnobGainTestPedal::gainRange);
    EXPECT_EQ(knob->hinted, MIDIMap::CCTarget(MIDIMap::PedalControl{gain->id(), 0, "Test Knob Gain", "Gain"}));
    // The board's hint was its label at the time of the lookup, so it comes back as "Lead".
    const auto level = rig.controller->resolveCC(boardLevel(*board));
    ASSERT_TRUE(level);
    EXPECT_EQ(level->node, board->outputStageNodes().masterGainNode);
    EXPECT_EQ(level->range, (PedalRange{0.0, 1.0}));
    EXPECT_EQ(level->hinted, MIDIMap::CCTarget(MIDIMap::BoardLevel{board->id(), "Lead"}));

    // Valid indices run from 0 to count - 1. Both neighbours outside, -1 and count, are refused
    // below, and the last valid one is accepted after the loop.
    const std::int64_t count = std::int64_t(gain->ccMappableControls().size());
    // The rig volume is here because it gives no node and range to resolve. A controller bound to
    // it still works, but by a path that does not depend on this lookup.
    for (const MIDIMap::CCTarget& target : {boardLevel(*unfinished),
                                            MIDIMap::CCTarget(MIDIMap::BoardLevel{platform::Uuid::random(), {}}),
                                            pedalControl(*gain, -1), pedalControl(*gain, count),
                                            MIDIMap::CCTarget(MIDIMap::PedalControl{platform::Uuid::random(), 0, {}, {}}),
                                            MIDIMap::CCTarget(MIDIMap::RigVolume{})})
        EXPECT_EQ(rig.controller->resolveCC(target).has_value(), false) << target.index();
    EXPECT_TRUE(rig.controller->resolveCC(pedalControl(*gain, count - 1)).has_value());

    // Dispatch skips what does not resolve and keeps the binding.
    const MIDIMap map = mapOf({}, {controllerBinding(1, boardLevel(*unfinished)),
                                    controllerBinding(1, pedalControl(*gain, count)),
                                    controllerBinding(1, MIDIMap::PedalControl{platform::Uuid::random(), 0, {}, {}}),
                                    controllerBinding(1, pedalControl(*gain, 0))});
    // Three bindings that cannot resolve come before the one that can, so the dispatch has to skip
    // each of them and not stop at the first.
    rig.fuzzmoor().assignMidiMap(map);
    // Zero is sent because the gain starts at 10, which makes the one working binding visible.
    rig.controller->dispatchControlChange(1, 0, 0);
    EXPECT_EQ(valueOf(gain->gain.node()), 0.0);
    EXPECT_EQ(rig.fuzzmoor().midiMap.get(), map);
}

TEST(MIDIControllerDispatchTest, AControlSyncedToANoteDivisionIgnoresTheControllerUntilItIsFree) {
    MIDIControllerRig rig;
    auto sync = std::make_shared<SyncTestPedal>();
    rig.addBoard({sync});
    rig.fuzzmoor().assignMidiMap(mapOf({}, {controllerBinding(1, pedalControl(*sync, 0)), controllerBinding(1, pedalControl(*sync, 1))}));
    // Only "time" is synced. The rate control is bound to the same controller and stays free, so
    // one message shows both behaviours.
    sync->setSync(TempoSync::division(NoteDivision::quarter), "time");
    // The value is recorded after the sync is set, as setting the sync may itself move the node.
    const double synced = valueOf(sync->time.node());
    rig.controller->dispatchControlChange(1, 0, 127);
    EXPECT_EQ(valueOf(sync->time.node()), synced);
    EXPECT_DOUBLE_EQ(valueOf(sync->rate.node()), SyncTestPedal::rateRange.upper) << "the free rate follows";

    // With the sync off the same message takes effect, which shows that the binding was kept all
    // along.
    sync->setSync(TempoSync::free(), "time");
    rig.controller->dispatchControlChange(1, 0, 127);
    EXPECT_DOUBLE_EQ(valueOf(sync->time.node()), SyncTestPedal::timeRange.upper);
}

// Every action on a rig of three boards; `arrange` sets the rig up, the
// action runs twice, and `check` sees the rig after each run.
TEST(MIDIControllerDispatchTest, EveryActionActsOnTheLiveRigAndUnknownIdsDoNothing) {
    // Bundles what a case needs to reach. It refers to the rig and does not own it, so it must not
    // outlive the controller rig declared before it.
    struct Rig {
        MIDIControllerRig& rig;
        std::vector<std::shared_ptr<PedalBoard>> boards;
        std::shared_ptr<KnobGainTestPedal> pedal;
        Fuzzmoor& fuzzmoor() { return rig.fuzzmoor(); }
        // A select gain of 1 means the board is heard and 0 means it is not.
        double selectGain(int board) const { return valueOf(boards[board]->outputStageNodes().selectGainNode); }
        double crossfade(int board) const { return valueOf(boards[board]->outputStageNodes().crossfadeTimeNode); }
    };
    struct Case {
        const char* name;
        // The action is a function because the board and pedal ids exist only after the rig has
        // been built.
        std::function<MIDIMap::Action(Rig&)> action;
        std::function<void(Rig&)> arrange;
        // The run number tells toggles from actions that set a state: a toggle is expected to
        // differ between run 0 and run 1, while solo and all-boards give the same result twice.
        std::function<void(Rig&, int run)> check;
    };
    const auto none = [](Rig&) {};
    const std::vector<Case> cases = {
        {"boardSolo", [](Rig& r) { return MIDIMap::BoardSolo{r.boards[1]->id()}; },
         [](Rig& r) { r.fuzzmoor().selectAllBoards(0.5); },
         [](Rig& r, int) {
             // Solo makes board 1 the active one and silences the others, also when it is already
             // active. The rig was arranged with a crossfade of 0.5, so reading 0.05 on all boards
             // shows that the action sets its own time.
             EXPECT_EQ(r.fuzzmoor().activeBoardIndex.get(), 1);
             for (int b = 0; b < 3; ++b) {
                 EXPECT_EQ(r.selectGain(b), b == 1 ? 1.0 : 0.0) << b;
                 EXPECT_EQ(r.crossfade(b), 0.05) << b;
             }
         }},
        {"boardAudible", [](Rig& r) { return MIDIMap::BoardAudible{r.boards[2]->id()}; },
         [](Rig& r) { r.boards[2]->outputStageNodes().selectGainNode->update(0.5); },
         [](Rig& r, int run) {
             // The gain goes from 0.5 to 1 and then from 1 to 0, so a half-open board is first
             // opened fully.
             EXPECT_EQ(r.selectGain(2), run == 0 ? 1.0 : 0.0) << "0.5 counts as inaudible, 1 as audible";
             EXPECT_EQ(r.crossfade(2), 0.05);
             EXPECT_EQ(r.selectGain(0), 1.0) << "the other boards stay";
         }},
        {"boardBypass", [](Rig& r) { return MIDIMap::BoardBypass{r.boards[0]->id()}; }, none,
         [](Rig& r, int run) {
             EXPECT_EQ(r.fuzzmoor().isBoardBypassed(r.boards[0]), run == 0);
             EXPECT_FALSE(r.fuzzmoor().isBoardBypassed(r.boards[1]));
         }},
        {"pedalBypass", [](Rig& r) { return MIDIMap::PedalBypass{r.pedal->id()}; },
         [](Rig& r) { r.pedal->bypassNode()->update(0.5); },
         [](Rig& r, int run) {
             // The node holds 1 for bypassed and 0 for active. Starting from 0.5, the first run
             // gives 0.
             EXPECT_EQ(valueOf(r.pedal->bypassNode()), run == 0 ? 0.0 : 1.0) << "0.5 counts as bypassed";
             // Set between the two runs: 0.2 counts as active, so the second run goes to 1 and
             // both sides of the threshold are covered.
             if (run == 0) r.pedal->bypassNode()->update(0.2);
         }},
        {"rigBypass", [](Rig&) { return MIDIMap::RigBypass{}; }, none,
         [](Rig& r, int run) { EXPECT_EQ(r.fuzzmoor().rigBypassed.get(), run == 0); }},
        {"rigMute", [](Rig&) { return MIDIMap::RigMute{}; }, none,
         [](Rig& r, int run) { EXPECT_EQ(r.fuzzmoor().rigMuted.get(), run == 0); }},
        {"inputMute", [](Rig&) { return MIDIMap::InputMute{}; }, none,
         [](Rig& r, int run) { EXPECT_EQ(r.fuzzmoor().inputMuted.get(), run == 0); }},
        {"allBoards", [](Rig&) { return MIDIMap::AllBoards{}; },
         [](Rig& r) { r.fuzzmoor().selectBoard(r.boards[0], 0.5); },
         [](Rig& r, int) {
             // With all boards heard there is no single active one, so the index selected during
             // arrangement is cleared.
             EXPECT_EQ(r.fuzzmoor().activeBoardIndex.get(), std::nullopt);
             for (int b = 0; b < 3; ++b) {
                 EXPECT_EQ(r.selectGain(b), 1.0) << b;
                 EXPECT_EQ(r.crossfade(b), 0.05) << b;
             }
         }},
        {"tunerToggle", [](Rig&) { return MIDIMap::TunerToggle{}; }, [](Rig& r) { r.rig.session.start(); },
         [](Rig& r, int run) { EXPECT_EQ(r.fuzzmoor().tunerEngaged.get(), run == 0); }},
        {"tapTempo", [](Rig&) { return MIDIMap::TapTempo{}; }, [](Rig& r) { r.fuzzmoor().setBpm(90.0); },
         [](Rig& r, int run) {
             if (run == 0) {
                 EXPECT_EQ(r.fuzzmoor().clock()->bpm(), 90.0) << "one tap sets no tempo";
                 // The clock moves on after the first tap has been checked, so the second dispatch
                 // arrives half a second later, and 60 / 0.5 is 120 beats a minute.
                 r.rig.session.tapClock->advance(500ms);
             } else {
                 EXPECT_DOUBLE_EQ(r.fuzzmoor().clock()->bpm(), 120.0);
             }
         }},
        {"pedalAction", [](Rig& r) { return MIDIMap::PedalAction{r.pedal->id(), MIDIMap::LooperReset{}}; }, none,
         [](Rig& r, int) { EXPECT_EQ(valueOf(r.pedal->gain.node()), 10.0) << "a looper kind on a gain pedal"; }},
    };

    // A new rig is built for each case, because most actions leave the rig in a different state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDIControllerRig controllerRig;
        Rig r{controllerRig, {}, std::make_shared<KnobGainTestPedal>()};
        r.boards.push_back(controllerRig.addBoard({r.pedal}));
        r.boards.push_back(controllerRig.addBoard());
        r.boards.push_back(controllerRig.addBoard());
        c.arrange(r);
        // The binding is made after the arrangement, and the action is asked for here, when its
        // ids can be read.
        const MIDIMap map = mapOf({programBinding(9, c.action(r))});
        controllerRig.fuzzmoor().assignMidiMap(map);
        for (int run = 0; run < 2; ++run) {
            controllerRig.controller->dispatchProgramChange(9, 0);
            c.check(r, run);
        }

        // The same action aimed at ids the rig does not hold does nothing, and stays bound.
        const FuzzmoorState before = controllerRig.fuzzmoor().captureState();
        const platform::Uuid unknown = platform::Uuid::random();
        // The five actions that carry an id are all bound to program 1, so one message tries them
        // together.
        const MIDIMap unknownIds =
            mapOf({programBinding(1, MIDIMap::BoardSolo{unknown}), programBinding(1, MIDIMap::BoardAudible{unknown}),
                   programBinding(1, MIDIMap::BoardBypass{unknown}), programBinding(1, MIDIMap::PedalBypass{unknown}),
                   programBinding(1, MIDIMap::PedalAction{unknown, MIDIMap::PedalPrimaryTransport{}})});
        controllerRig.fuzzmoor().assignMidiMap(unknownIds);
        controllerRig.controller->dispatchProgramChange(1, 0);
        FuzzmoorState after = controllerRig.fuzzmoor().captureState();
        EXPECT_EQ(after.midiMap, unknownIds);
        // The map was replaced on purpose and is the one permitted difference. It is put back so
        // that the whole remaining state can be compared at once.
        after.midiMap = before.midiMap;
        EXPECT_EQ(after, before);
    }
}

TEST(MIDIControllerDispatchTest, PedalActionsDriveALooperTransportAndATransportPedalAndNothingElse) {
    using Kind = MIDIMap::PedalActionKind;
    struct Case {
        const char* name;
        Kind kind;
        std::function<void(LooperTransportTestPedal&)> arrange;
        Calls calls;
    };
    const auto none = [](LooperTransportTestPedal&) {};
    // With track 2 selected and filled, the valid track action would mute it. The out-of-range
    // tracks 4 and -1 therefore do nothing because of their number, not for lack of content.
    const auto selectedWithContent = [](LooperTransportTestPedal& p) {
        p.selected = 2;
        p.trackContent[2] = true;
    };
    // A track action mutes only if its track is already selected and has content. If it is empty,
    // or if another track is selected, the action selects it, and without track buffers it does
    // nothing. The looper records its calls as text, so an empty list means that no transport
    // method was reached.
    const std::vector<Case> cases = {
        {"record/stop", MIDIMap::LooperRecordStop{}, none, {"pressLoop"}},
        {"overdub presses the loop as record/stop does", MIDIMap::LooperOverdubToggle{}, none, {"pressLoop"}},
        {"reset", MIDIMap::LooperReset{}, none, {"resetLoop"}},
        {"stop", MIDIMap::LooperStop{}, none, {"stopPlayback"}},
        {"cue stop", MIDIMap::LooperCueStop{}, none, {"toggleStopAtLoopEnd"}},
        {"reverse", MIDIMap::LooperReverse{}, none, {"toggleReverse"}},
        {"track 4", MIDIMap::LooperTrack{4}, selectedWithContent, {}},
        {"track -1", MIDIMap::LooperTrack{-1}, selectedWithContent, {}},
        {"track 2 selected with content", MIDIMap::LooperTrack{2}, selectedWithContent, {"toggleTrackMute(2)"}},
        {"track 2 selected and empty", MIDIMap::LooperTrack{2}, [](LooperTransportTestPedal& p) { p.selected = 2; },
         {"selectTrack(2)"}},
        {"track 2 while track 1 is selected", MIDIMap::LooperTrack{2},
         [](LooperTransportTestPedal& p) {
             p.selected = 1;
             p.trackContent[2] = true;
         },
         {"selectTrack(2)"}},
        {"track 2 without track buffers", MIDIMap::LooperTrack{2},
         [](LooperTransportTestPedal& p) { p.trackBuffers = false; }, {}},
        {"primary transport", MIDIMap::PedalPrimaryTransport{}, none, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDIControllerRig rig;
        auto looper = std::make_shared<LooperTransportTestPedal>();
        auto transport = std::make_shared<TransportTestPedal>();
        auto gain = std::make_shared<KnobGainTestPedal>();
        rig.addBoard({looper, transport, gain});
        c.arrange(*looper);
        // The action is performed directly, without a map or a message, so only the choice by
        // pedal type is under test.
        rig.controller->performPedalAction(c.kind, *looper);
        EXPECT_EQ(looper->calls, c.calls);

        // A looper kind on any other pedal does nothing; the transport toggles
        // a transport pedal only.
        const bool primary = std::holds_alternative<MIDIMap::PedalPrimaryTransport>(c.kind);
        // The same kind goes to the other two pedals. The primary transport toggles the transport
        // pedal once, and the gain pedal keeps its starting value of 10 in every case.
        rig.controller->performPedalAction(c.kind, *transport);
        rig.controller->performPedalAction(c.kind, *gain);
        EXPECT_EQ(transport->toggles, primary ? 1 : 0);
        EXPECT_EQ(valueOf(gain->gain.node()), 10.0);
    }

    // The flags: loop toggles at 0.5, sync steps through its switch's options.
    MIDIControllerRig rig;
    auto looper = std::make_shared<LooperTransportTestPedal>();
    rig.addBoard({looper});
    // 0.5 counts as on, so the toggle writes 0, and 0.2 counts as off, so it writes 1. The result
    // is a full 0 or 1 whatever value lay between.
    looper->loopOn.set(0.5);
    rig.controller->performPedalAction(MIDIMap::LooperLoopToggle{}, *looper);
    EXPECT_EQ(valueOf(looper->loopOn.node()), 0.0);
    looper->loopOn.set(0.2);
    rig.controller->performPedalAction(MIDIMap::LooperLoopToggle{}, *looper);
    EXPECT_EQ(valueOf(looper->loopOn.node()), 1.0);
    // The first step goes to option 1 and the second wraps round to option 0.
    rig.controller->performPedalAction(MIDIMap::LooperSyncToggle{}, *looper);
    EXPECT_EQ(valueOf(looper->syncToBeat.node()), 1.0);
    rig.controller->performPedalAction(MIDIMap::LooperSyncToggle{}, *looper);
    EXPECT_EQ(valueOf(looper->syncToBeat.node()), 0.0);
    // The two flags change through their controls alone. A recorded call would mean that a flag
    // action had also pressed the transport.
    EXPECT_TRUE(looper->calls.empty());
}

}  // namespace
}  // namespace fuzzmoor::test
