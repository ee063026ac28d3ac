/*
 * Checks how the controller learns, edits, looks up and fires MIDI and key bindings, with no MIDI
 * device involved. A test stores a map in the coordinator, arms learn for a control or an action,
 * then hands over a message or a key, and compares the whole map that results. The coordinator
 * owns the map; the controller changes it there and then calls onMapChanged, which the rig counts.
 * Since maps are compared as ordered lists, the position of a binding matters as much as its
 * content.
 */
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace fuzzmoor::test {
namespace {

using brellin::MIDIMessage;
using Map = MIDIMap;

const MIDIMap::KeyModifiers noModifiers;
const MIDIMap::KeyModifiers shift = MIDIMap::KeyModifiers::shift;
const MIDIMap::KeyModifiers option = MIDIMap::KeyModifiers::option;

// The controls test kind's continuous controls: Drive, Tone, Mix, Level, ...
constexpr std::int64_t driveIndex = 0;
// These are positions in the pedal's ccMappableControls(), and the same number goes into a
// PedalControl target. Reordering the test pedal's controls would therefore change both the nodes
// read and the labels expected here.
constexpr std::int64_t toneIndex = 1;
constexpr std::int64_t levelIndex = 3;

/// The controller rig with one board labelled "Rhythm" holding one controls
/// test pedal. Its controller is never started: the tests hand messages to
/// handleMessage as the handler's posted blocks do. It counts the map writes
/// and notes the coordinator's map as each one is told.
struct LearnRig : MIDIControllerRig {
    // The callback captures `this`, so a rig must stay where it was built. The label is set here
    // because learnt board targets are expected to carry it.
    LearnRig() {
        pedal = PedalRegistry::makePedal(ControlsTestPedal::typeName);
        board = addBoard({pedal});
        board->setLabel("Rhythm");
        controller->onMapChanged = [this] {
            ++mapWrites;
            seenOnWrite.push_back(fuzzmoor().midiMap.get());
        };
    }

    // Goes straight to the coordinator and not through the controller, so it does not count as a
    // map write.
    void setMap(std::optional<MIDIMap> map) { fuzzmoor().assignMidiMap(std::move(map)); }
    std::optional<MIDIMap> map() { return fuzzmoor().midiMap.get(); }

    // A target as a caller might arm it, by pedal id and index. Learn is expected to store the
    // form that hintedControl builds.
    MIDIMap::CCTarget control(std::int64_t index) const { return pedalControl(*pedal, index); }
    /// The same with the names the live rig gives it.
    MIDIMap::PedalControl hintedControl(std::int64_t index, const std::string& label) const {
        return {pedal->id(), index, "Test Controls", label};
    }

    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<Pedal> pedal;
    int mapWrites = 0;
    // Grows in step with mapWrites. An entry equal to the old map would mean that the callback ran
    // before the new one was stored.
    std::vector<std::optional<MIDIMap>> seenOnWrite;
};

// The channel comes before the number here, while a binding lists the number first:
// controlChange(c, 4, 7, 99) is learnt as {7, 4, ...}. The message is handled before the call
// returns, so the tests read results at once, without pumping.
void controlChange(MIDIController& controller, std::uint8_t channel, std::uint8_t number, std::uint8_t value) {
    controller.handleMessage(MIDIMessage::controlChange(channel, number, value));
}

void programChange(MIDIController& controller, std::uint8_t channel, std::uint8_t program) {
    controller.handleMessage(MIDIMessage::programChange(channel, program));
}

}  // namespace

TEST(MIDIControllerLearnTest, RelearningAControlReplacesItsBindingAndKeepsOthersOnTheSameController) {
    LearnRig rig;
    const double driveBefore = rig.pedal->ccMappableControls()[driveIndex].node->value();
    // The drive starts with an inverted binding under outdated names. It shares controller 11 with
    // the tone, and controller 7 already serves the rig volume, so both the old and the new input
    // have a neighbour that must survive.
    Map start;
    start.ccs = {{11, std::nullopt, MIDIMap::PedalControl{rig.pedal->id(), driveIndex, "Old name", "Old label"}, true},
                 {11, std::nullopt, rig.control(toneIndex), false},
                 {7, 0, MIDIMap::RigVolume{}, false}};
    rig.setMap(start);

    rig.controller->armCCLearn(rig.control(driveIndex));
    // Arming alone changes no binding; the target stays published until a message arrives.
    ASSERT_EQ(rig.controller->learnTarget.get(), MIDIController::LearnTarget::cc(rig.control(driveIndex)));
    controlChange(*rig.controller, 4, 7, 99);

    Map learnt;
    // The drive's old entry goes, the other two keep their order, and the new one is added at the
    // end. It takes number 7 and channel 4 from the message, live names from the rig, and starts
    // uninverted although the old one was inverted.
    learnt.ccs = {{11, std::nullopt, rig.control(toneIndex), false},
                  {7, 0, MIDIMap::RigVolume{}, false},
                  {7, 4, rig.hintedControl(driveIndex, "Drive"), false}};
    EXPECT_EQ(rig.map(), learnt);
    EXPECT_EQ(rig.mapWrites, 1);
    EXPECT_FALSE(rig.controller->learnTarget.get());
    // The learnt message only binds: the control keeps its value.
    EXPECT_EQ(rig.pedal->ccMappableControls()[driveIndex].node->value(), driveBefore);

    // From now on the controller drives both its controls.
    controlChange(*rig.controller, 4, 7, 127);
    EXPECT_DOUBLE_EQ(rig.pedal->ccMappableControls()[driveIndex].node->value(), 2.0);
    EXPECT_DOUBLE_EQ(rig.fuzzmoor().rigVolume.get(), 1.0);
}

TEST(MIDIControllerLearnTest, RelearningAnActionReplacesItsBindingAndKeepsOtherActionsOnTheSameInput) {
    LearnRig rig;
    const MIDIMap::Action bypassBoard = MIDIMap::BoardBypass{rig.board->id()};
    Map start;
    // The mute has a program and a key of its own, while the inputs about to be learnt, program 5
    // and the letter m, already belong to other actions.
    start.switches = {{5, std::nullopt, MIDIMap::TunerToggle{}, std::nullopt}, {3, 1, MIDIMap::RigMute{}, "stale"}};
    start.keys = {{"q", noModifiers, MIDIMap::RigMute{}, std::nullopt}, {"m", shift, bypassBoard, "Rhythm"}};
    rig.setMap(start);

    rig.controller->armSwitchLearn(MIDIMap::RigMute{});
    programChange(*rig.controller, 2, 5);
    rig.controller->armKeyLearn(MIDIMap::RigMute{});
    // The capital is stored as "m". With option it is a different input from the existing "m" with
    // shift, so the two bindings stand side by side.
    EXPECT_TRUE(rig.controller->ingestKey("M", option));

    Map learnt;
    // The mute moves from program 3 to program 5 on channel 2, behind the tuner's entry. The
    // "stale" label goes with the old binding, because the mute has no name to take from the rig.
    learnt.switches = {{5, std::nullopt, MIDIMap::TunerToggle{}, std::nullopt},
                       {5, 2, MIDIMap::RigMute{}, std::nullopt}};
    learnt.keys = {{"m", shift, bypassBoard, "Rhythm"}, {"m", option, MIDIMap::RigMute{}, std::nullopt}};
    EXPECT_EQ(rig.map(), learnt);
    // One write for the program and one for the key.
    EXPECT_EQ(rig.mapWrites, 2);
    EXPECT_FALSE(rig.controller->learnTarget.get());
    // Learning ran nothing.
    EXPECT_FALSE(rig.fuzzmoor().rigMuted.get());
    EXPECT_FALSE(rig.fuzzmoor().tunerEngaged.get());

    // Program 5 now runs both of its actions (a tuner that leaves the mute alone shows both).
    rig.fuzzmoor().assignTunerMutesRig(false);
    // The tuner's entry has no channel and so accepts channel 2 as well; the mute's entry names
    // channel 2 itself.
    programChange(*rig.controller, 2, 5);
    EXPECT_TRUE(rig.fuzzmoor().rigMuted.get());
    EXPECT_TRUE(rig.fuzzmoor().tunerEngaged.get());
}

// What a learnt binding holds, by what learn waited for and what the rig has.
TEST(MIDIControllerLearnTest, LearntTargetsTakeTheirNamesFromTheLiveRig) {
    // The steps are functions of the rig because a row gets a fresh rig, and the ids of its board
    // and pedal are not known until then.
    struct Row {
        const char* why;
        std::function<std::optional<MIDIMap>(LearnRig&)> start;
        std::function<void(LearnRig&)> learn;
        std::function<std::optional<MIDIMap>(LearnRig&)> expected;
    };
    // One unrelated binding, which learn must leave in place ahead of what it adds.
    const auto someMap = [](LearnRig&) -> std::optional<MIDIMap> {
        Map map;
        map.switches = {{9, std::nullopt, MIDIMap::AllBoards{}, std::nullopt}};
        return map;
    };
    // Appends to the list that fits the binding's type, at the end, where learn puts it; anything
    // that is not a CCBinding is taken as a switch binding. The map must hold a value, since it is
    // dereferenced unchecked.
    const auto plus = [](std::optional<MIDIMap> map, auto binding) {
        if constexpr (std::is_same_v<decltype(binding), MIDIMap::CCBinding>)
            map->ccs.push_back(binding);
        else
            map->switches.push_back(binding);
        return map;
    };
    const platform::Uuid stranger = platform::Uuid::random();
    const std::vector<Row> rows = {
        {"a control whose pedal has gone binds nothing", someMap,
         [](LearnRig& r) {
             r.controller->armCCLearn(r.control(levelIndex));
             // The board goes between arming and the message, so the target has to be looked up
             // when the message arrives and not when learn is armed.
             r.fuzzmoor().removeBoard(r.board);
             controlChange(*r.controller, 0, 20, 64);
         },
         someMap},
        {"a control index past the pedal's controls binds nothing", someMap,
         [](LearnRig& r) {
             // The size is one past the last valid index, the smallest index that is out of range.
             r.controller->armCCLearn(r.control(std::int64_t(r.pedal->ccMappableControls().size())));
             controlChange(*r.controller, 0, 20, 64);
         },
         someMap},
        {"the rig volume binds without a node to resolve", someMap,
         [](LearnRig& r) {
             r.controller->armCCLearn(MIDIMap::RigVolume{});
             // The value 0 is learnt like any other: only the number 20 and channel 1 end up in
             // the binding.
             controlChange(*r.controller, 1, 20, 0);
         },
         [&](LearnRig& r) { return plus(someMap(r), MIDIMap::CCBinding{20, 1, MIDIMap::RigVolume{}, false}); }},
        {"a pedal control takes the pedal's name and the control's label", someMap,
         [](LearnRig& r) {
             // The armed names are outdated or absent on purpose, and the stored ones must be
             // "Test Controls" and "Level". The message uses the ends of the ranges, channel 15
             // and controller 0, so neither may be mistaken for "not set".
             r.controller->armCCLearn(MIDIMap::PedalControl{r.pedal->id(), levelIndex, "Old", std::nullopt});
             controlChange(*r.controller, 15, 0, 1);
         },
         [&](LearnRig& r) {
             return plus(someMap(r), MIDIMap::CCBinding{0, 15, r.hintedControl(levelIndex, "Level"), false});
         }},
        {"a board level takes the board's label", someMap,
         [](LearnRig& r) {
             r.controller->armCCLearn(MIDIMap::BoardLevel{r.board->id(), "Old"});
             controlChange(*r.controller, 0, 21, 64);
         },
         [&](LearnRig& r) {
             // For a board level the name sits inside the target itself, whereas the switch
             // bindings below carry it in their own last field.
             return plus(someMap(r), MIDIMap::CCBinding{21, 0, MIDIMap::BoardLevel{r.board->id(), "Rhythm"}, false});
         }},
        {"a board solo is labelled with the board", someMap,
         [](LearnRig& r) {
             r.controller->armSwitchLearn(MIDIMap::BoardSolo{r.board->id()});
             programChange(*r.controller, 0, 1);
         },
         [&](LearnRig& r) {
             return plus(someMap(r), MIDIMap::SwitchBinding{1, 0, MIDIMap::BoardSolo{r.board->id()}, "Rhythm"});
         }},
        {"a pedal action is labelled with the pedal", someMap,
         [](LearnRig& r) {
             r.controller->armSwitchLearn(MIDIMap::PedalAction{r.pedal->id(), MIDIMap::LooperTrack{2}});
             programChange(*r.controller, 0, 1);
         },
         [&](LearnRig& r) {
             return plus(someMap(r), MIDIMap::SwitchBinding{1, 0, MIDIMap::PedalAction{r.pedal->id(), MIDIMap::LooperTrack{2}},
                                                            "Test Controls"});
         }},
        {"tap tempo has no label", someMap,
         [](LearnRig& r) {
             r.controller->armSwitchLearn(MIDIMap::TapTempo{});
             programChange(*r.controller, 0, 1);
         },
         [&](LearnRig& r) {
             return plus(someMap(r), MIDIMap::SwitchBinding{1, 0, MIDIMap::TapTempo{}, std::nullopt});
         }},
        {"a board that is not in the rig binds, without a label", someMap,
         [&](LearnRig& r) {
             // Unlike a control, which must be found in the rig to be bound, an action on an
             // unknown board is stored as it is. Only its label stays empty.
             r.controller->armSwitchLearn(MIDIMap::BoardSolo{stranger});
             programChange(*r.controller, 0, 1);
         },
         [&](LearnRig& r) {
             return plus(someMap(r), MIDIMap::SwitchBinding{1, 0, MIDIMap::BoardSolo{stranger}, std::nullopt});
         }},
        {"without a map, learn makes one holding only the binding",
         [](LearnRig&) -> std::optional<MIDIMap> { return std::nullopt; },
         [](LearnRig& r) {
             r.controller->armSwitchLearn(MIDIMap::RigMute{});
             programChange(*r.controller, 3, 5);
         },
         [](LearnRig&) -> std::optional<MIDIMap> {
             Map map;
             map.switches = {{5, 3, MIDIMap::RigMute{}, std::nullopt}};
             return map;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        LearnRig rig;
        // Start and expectation are built from the same rig, so the ids in them match. The
        // expectation is worked out after the learn step.
        const std::optional<MIDIMap> start = row.start(rig);
        rig.setMap(start);
        row.learn(rig);
        // Learn ends with the first message even in the rows where nothing could be bound.
        EXPECT_FALSE(rig.controller->learnTarget.get());
        const std::optional<MIDIMap> expected = row.expected(rig);
        EXPECT_EQ(rig.map(), expected);
        // Rows that bind nothing expect the map they began with, and for them the callback must
        // not run at all.
        EXPECT_EQ(rig.mapWrites, expected == start ? 0 : 1);
    }
}

TEST(MIDIControllerLearnTest, KeysFireTheBindingsOfTheirLowerCaseFormWithExactlyTheirModifiers) {
    LearnRig rig;
    Map map;
    // The two entries for "a" differ only in modifiers, and the two for "b" not at all, so one
    // press of "b" must run both. The capital "A" entry would flip the bypass if stored texts were
    // matched as typed.
    map.keys = {{"a", noModifiers, MIDIMap::RigMute{}, std::nullopt},
                {"a", shift, MIDIMap::InputMute{}, std::nullopt},
                {"1", noModifiers, MIDIMap::RigBypass{}, std::nullopt},
                {"b", noModifiers, MIDIMap::RigMute{}, std::nullopt},
                {"b", noModifiers, MIDIMap::InputMute{}, std::nullopt},
                // Stored texts that no press normalises to never fire.
                {"A", noModifiers, MIDIMap::RigBypass{}, std::nullopt},
                {"-", noModifiers, MIDIMap::RigBypass{}, std::nullopt}};
    rig.setMap(map);

    struct Row {
        std::string key;
        MIDIMap::KeyModifiers modifiers;
        // What ingestKey returns: true when the press ran a binding, false when the key is left to
        // the caller.
        bool consumed;
        bool flipsMute, flipsInputMute, flipsBypass;
    };
    // A press of "A" is looked up as "a", so it flips the mute and leaves the bypass alone.
    // Modifiers have to match as a whole: shift with option does not run the shift entry, and "1"
    // with shift does not run the plain one.
    const std::vector<Row> rows = {
        {"A", noModifiers, true, true, false, false},
        {"a", noModifiers, true, true, false, false},
        {"a", shift, true, false, true, false},
        {"a", option, false, false, false, false},
        {"a", {shift, option}, false, false, false, false},
        {"1", noModifiers, true, false, false, true},
        {"1", shift, false, false, false, false},
        {"b", noModifiers, true, true, true, false},
        {"c", noModifiers, false, false, false, false},
        {"\u00E4", noModifiers, false, false, false, false},
        {"ab", noModifiers, false, false, false, false},
        {"", noModifiers, false, false, false, false},
        {" ", noModifiers, false, false, false, false},
        {"-", noModifiers, false, false, false, false},
    };
    Fuzzmoor& fuzzmoor = rig.fuzzmoor();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << '"' << row.key << "\" with modifiers " << row.modifiers.rawValue());
        // All rows press keys on one rig and the actions are toggles, so the state carries over:
        // the first row mutes and the second unmutes. Comparing with the state just before the
        // press makes both count as a flip.
        const bool muted = fuzzmoor.rigMuted.get(), inputMuted = fuzzmoor.inputMuted.get(),
                   bypassed = fuzzmoor.rigBypassed.get();
        EXPECT_EQ(rig.controller->ingestKey(row.key, row.modifiers), row.consumed);
        EXPECT_EQ(fuzzmoor.rigMuted.get() != muted, row.flipsMute);
        EXPECT_EQ(fuzzmoor.inputMuted.get() != inputMuted, row.flipsInputMute);
        EXPECT_EQ(fuzzmoor.rigBypassed.get() != bypassed, row.flipsBypass);
    }
    // Running bindings reads the map and never edits it.
    EXPECT_EQ(rig.mapWrites, 0);
}

TEST(MIDIControllerLearnTest, KeyLearnTakesTheNextAcceptedKeyAndOtherLearnLeavesKeysWorking) {
    LearnRig rig;
    Map map;
    map.keys = {{"a", noModifiers, MIDIMap::RigMute{}, std::nullopt}};
    rig.setMap(map);
    // The key learnt below is already bound to the mute, so this action has to share it.
    const MIDIMap::Action bypassPedal = MIDIMap::PedalBypass{rig.pedal->id()};

    // Refused keys leave learn waiting and are not consumed.
    rig.controller->armKeyLearn(bypassPedal);
    // A letter outside ASCII, two letters, nothing, a space and a punctuation mark. None of them
    // may end learn, or a stray press would use up the user's turn.
    for (const char* refused : {"\u00E4", "ab", "", " ", "-"}) {
        EXPECT_FALSE(rig.controller->ingestKey(refused, shift)) << refused;
        EXPECT_EQ(rig.controller->learnTarget.get(), MIDIController::LearnTarget::key(bypassPedal)) << refused;
    }
    // A bound key pressed while key learn waits is learnt, not run.
    EXPECT_TRUE(rig.controller->ingestKey("A", noModifiers));
    EXPECT_FALSE(rig.fuzzmoor().rigMuted.get());
    EXPECT_FALSE(rig.controller->learnTarget.get());
    // Learn replaces by action and not by key, so the mute keeps its "a" and the bypass is added
    // behind it, labelled with the pedal's name.
    map.keys.push_back({"a", noModifiers, bypassPedal, "Test Controls"});
    EXPECT_EQ(rig.map(), map);
    EXPECT_EQ(rig.mapWrites, 1);

    // Learn waiting for a controller or a program change lets keys run, and keeps waiting.
    using Arm = std::function<void()>;
    const std::vector<std::pair<MIDIController::LearnTarget, Arm>> otherLearn = {
        {MIDIController::LearnTarget::cc(MIDIMap::RigVolume{}), [&] { rig.controller->armCCLearn(MIDIMap::RigVolume{}); }},
        {MIDIController::LearnTarget::action(MIDIMap::TapTempo{}),
         [&] { rig.controller->armSwitchLearn(MIDIMap::TapTempo{}); }},
    };
    for (const auto& [target, arm] : otherLearn) {
        // In the second round the controller learn of the first is still waiting, so arming also
        // has to replace a pending target.
        arm();
        // The key now runs both the mute and the pedal bypass, and the second round flips them
        // back, so the checks compare with the state before the press and not with fixed values.
        const bool muted = rig.fuzzmoor().rigMuted.get();
        const double bypass = rig.pedal->bypass();
        EXPECT_TRUE(rig.controller->ingestKey("a", noModifiers));
        EXPECT_NE(rig.fuzzmoor().rigMuted.get(), muted);
        EXPECT_NE(rig.pedal->bypass(), bypass);
        EXPECT_EQ(rig.controller->learnTarget.get(), target);
    }
    // Cancelling drops the target without binding anything, so the count stays at the one write
    // made above.
    rig.controller->cancelLearn();
    EXPECT_FALSE(rig.controller->learnTarget.get());
    EXPECT_EQ(rig.mapWrites, 1);
}

TEST(MIDIControllerLearnTest, EditsWriteOnlyRealChangesAndTellOnceAfterTheMapIsStored) {
    LearnRig rig;
    const MIDIMap::CCTarget drive = rig.control(driveIndex);
    const MIDIMap::CCTarget tone = rig.control(toneIndex);
    int coordinatorNotices = 0;
    const auto subscription = rig.fuzzmoor().midiMap.subscribe([&](const auto&) { ++coordinatorNotices; });

    // Edits that change nothing store nothing and call nothing, learning
    // again the very bindings a map ends with included.
    Map unchanged;
    // Learn removes the old binding and appends the new one, so learning again leaves the map
    // equal only if the entry is already last in its list, uninverted and carrying the live names.
    // Here {3, 5, drive} is last, and the message on channel 5 with number 3 rebuilds it exactly.
    unchanged.ccs = {{2, std::nullopt, MIDIMap::RigVolume{}, false}, {3, 5, rig.hintedControl(driveIndex, "Drive"), false}};
    unchanged.switches = {{4, 0, MIDIMap::RigMute{}, std::nullopt}};
    unchanged.keys = {{"k", noModifiers, MIDIMap::RigMute{}, std::nullopt}};
    rig.setMap(unchanged);
    // Storing the starting map is not an edit under test, so the count begins again after it.
    coordinatorNotices = 0;
    // The drive is already uninverted, and the tone has no binding to invert or clear.
    rig.controller->setCCInverted(drive, false);
    rig.controller->setCCInverted(tone, true);
    rig.controller->clearCCBinding(tone);
    rig.controller->clearSwitchBinding(MIDIMap::TapTempo{});
    rig.controller->clearKeyBinding(MIDIMap::TapTempo{});
    rig.controller->armCCLearn(drive);
    controlChange(*rig.controller, 5, 3, 0);
    rig.controller->armSwitchLearn(MIDIMap::RigMute{});
    programChange(*rig.controller, 0, 4);
    rig.controller->armKeyLearn(MIDIMap::RigMute{});
    EXPECT_TRUE(rig.controller->ingestKey("K", noModifiers));
    EXPECT_EQ(rig.map(), unchanged);
    EXPECT_EQ(rig.mapWrites, 0);
    EXPECT_EQ(coordinatorNotices, 0);

    // Each real edit: one store, then one call, which already sees the new map.
    Map map;
    // Two bindings of the drive, as a loaded map may hold them.
    map.ccs = {{1, std::nullopt, rig.hintedControl(driveIndex, "Drive"), true},
               {2, std::nullopt, MIDIMap::RigVolume{}, false},
               {3, 5, drive, true}};
    map.switches = {{4, std::nullopt, MIDIMap::RigMute{}, std::nullopt}};
    map.keys = {{"k", noModifiers, MIDIMap::RigMute{}, std::nullopt}};
    rig.setMap(map);
    coordinatorNotices = 0;
    // The edits run in this order on one map, each starting from what the one before it left.
    const std::vector<std::function<void()>> edits = {
        [&] { rig.controller->setCCInverted(drive, false); },  // the first binding of the drive only
        [&] { rig.controller->clearCCBinding(drive); },        // every binding of the drive
        [&] { rig.controller->clearSwitchBinding(MIDIMap::RigMute{}); },
        [&] { rig.controller->clearKeyBinding(MIDIMap::RigMute{}); },
    };
    std::vector<Map> after;
    // The expected maps are built up the same way, and push_back copies the state so far. after[0]
    // has the first drive entry uninverted and the third still inverted; after[1] has lost both
    // and keeps only the rig volume.
    map.ccs[0].inverted = false;
    after.push_back(map);
    map.ccs = {{2, std::nullopt, MIDIMap::RigVolume{}, false}};
    after.push_back(map);
    map.switches.clear();
    after.push_back(map);
    map.keys.clear();
    after.push_back(map);
    for (std::size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        edits[i]();
        // No edit before this loop wrote anything, so after edit i both counts stand at i + 1, for
        // example 1 after the first.
        EXPECT_EQ(rig.mapWrites, int(i) + 1);
        EXPECT_EQ(coordinatorNotices, int(i) + 1);
        // Stops the test before back() could be called on an empty list.
        ASSERT_EQ(rig.seenOnWrite.size(), i + 1);
        EXPECT_EQ(rig.seenOnWrite.back(), after[i]);
    }

    // Without a map the edits have nothing to change, and make no map.
    rig.setMap(std::nullopt);
    rig.controller->setCCInverted(MIDIMap::RigVolume{}, true);
    rig.controller->clearCCBinding(MIDIMap::RigVolume{});
    rig.controller->clearSwitchBinding(MIDIMap::RigMute{});
    rig.controller->clearKeyBinding(MIDIMap::RigMute{});
    EXPECT_FALSE(rig.map());
    // Still the four writes from the loop: neither storing "no map" nor the edits after it add to
    // them.
    EXPECT_EQ(rig.mapWrites, int(edits.size()));
}

TEST(MIDIControllerLearnTest, LookupsFindTheFirstBindingOfAControlOrAction) {
    LearnRig rig;
    const MIDIMap::CCTarget drive = rig.control(driveIndex);
    Map map;
    // The drive has two bindings that disagree on inversion, so the answers show which one was
    // found. The rig volume in front makes its first binding entry 1 and not entry 0.
    map.ccs = {{2, std::nullopt, MIDIMap::RigVolume{}, false},
               {1, std::nullopt, rig.hintedControl(driveIndex, "Drive"), true},
               {3, 5, drive, false}};
    map.switches = {{4, std::nullopt, MIDIMap::PedalAction{rig.pedal->id(), MIDIMap::LooperTrack{1}}, std::nullopt},
                    {5, 1, MIDIMap::PedalAction{rig.pedal->id(), MIDIMap::LooperTrack{2}}, std::nullopt},
                    {6, 1, MIDIMap::PedalAction{rig.pedal->id(), MIDIMap::LooperTrack{2}}, std::nullopt}};
    map.keys = {{"x", shift, MIDIMap::RigMute{}, std::nullopt}, {"y", noModifiers, MIDIMap::RigMute{}, std::nullopt}};
    rig.setMap(map);

    // Hints never decide which control a binding addresses.
    EXPECT_EQ(rig.controller->ccBinding(MIDIMap::PedalControl{rig.pedal->id(), driveIndex, "Any", "Other"}), map.ccs[1]);
    EXPECT_TRUE(rig.controller->isCCInverted(drive));
    EXPECT_FALSE(rig.controller->ccBinding(rig.control(toneIndex)));
    // A control without a binding counts as not inverted.
    EXPECT_FALSE(rig.controller->isCCInverted(rig.control(toneIndex)));
    EXPECT_FALSE(rig.controller->ccBinding(MIDIMap::BoardLevel{rig.board->id(), std::nullopt}));
    // Actions compare with their payloads.
    EXPECT_EQ(rig.controller->switchBinding(MIDIMap::PedalAction{rig.pedal->id(), MIDIMap::LooperTrack{2}}),
              map.switches[1]);
    // The pedal has looper track bindings for 1 and 2, so finding one for 3 would mean that only
    // the pedal was compared.
    EXPECT_FALSE(rig.controller->switchBinding(MIDIMap::PedalAction{rig.pedal->id(), MIDIMap::LooperTrack{3}}));
    EXPECT_EQ(rig.controller->keyBinding(MIDIMap::RigMute{}), map.keys[0]);
    EXPECT_FALSE(rig.controller->keyBinding(MIDIMap::InputMute{}));

    rig.setMap(std::nullopt);
    EXPECT_FALSE(rig.controller->ccBinding(MIDIMap::RigVolume{}));
    EXPECT_FALSE(rig.controller->switchBinding(MIDIMap::RigMute{}));
    EXPECT_FALSE(rig.controller->keyBinding(MIDIMap::RigMute{}));
}

TEST(MIDIControllerLearnTest, WithTheCoordinatorGoneLearnEndsAndNothingIsBoundOrFound) {
    LearnRig rig;
    // A second coordinator with its own controller, so that it can be destroyed while the rig's
    // session and engine live on.
    auto gone = std::make_shared<Fuzzmoor>(rig.session.sharedEngine(), InputSource::testLoop());
    Map map;
    map.keys = {{"a", noModifiers, MIDIMap::RigMute{}, std::nullopt}};
    map.ccs = {{1, std::nullopt, MIDIMap::RigVolume{}, false}};
    // The map is stored before the coordinator goes, so the empty answers below come from its
    // absence and not from a lack of bindings.
    gone->assignMidiMap(map);
    auto controller = std::make_shared<MIDIController>(rig.session.sharedEngine(), gone, "Fuzzmoor",
                                                       std::make_shared<platform::LoopbackMidiBackend>());
    int writes = 0;
    controller->onMapChanged = [&] { ++writes; };
    // Gives up the test's only reference. The checks that follow depend on the controller not
    // keeping the coordinator alive, since otherwise learn would bind and `writes` would rise.
    gone.reset();

    controller->armCCLearn(MIDIMap::RigVolume{});
    // There is no map to store into, yet learn must still end, or the controller would go on
    // waiting for a target it can never bind.
    controlChange(*controller, 0, 1, 1);
    EXPECT_FALSE(controller->learnTarget.get());
    controller->armSwitchLearn(MIDIMap::RigMute{});
    programChange(*controller, 0, 1);
    EXPECT_FALSE(controller->learnTarget.get());
    // A key meant for learn is still taken: learn ends with it.
    controller->armKeyLearn(MIDIMap::RigMute{});
    EXPECT_TRUE(controller->ingestKey("a", noModifiers));
    EXPECT_FALSE(controller->learnTarget.get());
    // With learn over, the same key is looked up as a binding. The "a" entry went with the
    // coordinator, so the press is not consumed.
    EXPECT_FALSE(controller->ingestKey("a", noModifiers));

    controller->setCCInverted(MIDIMap::RigVolume{}, true);
    controller->clearCCBinding(MIDIMap::RigVolume{});
    EXPECT_FALSE(controller->ccBinding(MIDIMap::RigVolume{}));
    EXPECT_FALSE(controller->keyBinding(MIDIMap::RigMute{}));
    // The board is alive in the rig, but names are looked up through this controller's own
    // coordinator, so none is found.
    EXPECT_FALSE(controller->displayNameHint(MIDIMap::BoardSolo{rig.board->id()}));
    EXPECT_EQ(writes, 0);
}

}  // namespace fuzzmoor::test
