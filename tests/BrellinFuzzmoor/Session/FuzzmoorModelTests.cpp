// The coordinator as a model: a new session, the notification rule of its
// properties, the scope tap and the tempo operations. Boards are added with
// test pedals, on a stopped engine unless a test needs sound.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

/// A synced time parameter beside a tempo-dependent switch and a plain one.
class TempoSwitchPedal final : public Pedal {
public:
    // The same string names the pedal and is the key addSyncedPedal passes to the registry, so the
    // test that uses this pedal must register it under this name first.
    static constexpr const char* typeName = "Test Tempo Switch";
    explicit TempoSwitchPedal(int inputBus = 0, int outputBus = 0)
        : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}
    // Each call builds a new list around the nodes of the members below. The labels matter:
    // nodeValue finds a switch by its label, and tempoDependent sets Sync apart from Voice.
    std::vector<PedalSwitch> effectSwitches() const override {
        return {PedalSwitch({.label = "Sync",
                             .node = syncMode.node(),
                             .options = {{"Free", 0.0}, {"Tap", 1.0}},
                             .tempoDependent = true}),
                PedalSwitch({.label = "Voice", .node = voice.node(), .options = {{"Dark", 0.0}, {"Bright", 1.0}}})};
    }
    // The key "time" must match the key addSyncedPedal uses in setTempoSync. A quarter note at 120
    // bpm lasts 0.5 s and lies well inside the range 0.01 to 4.0.
    std::vector<TempoSyncableParam> tempoSyncableParams() const override {
        return {{"time", "Time", time.node(), TempoSyncableParam::Kind::time, {0.01, 4.0}}};
    }
    // Both switches start at 1.0, their second option, so that a move to the first option shows as
    // a change to 0.0.
    brellin::UIParam syncMode{this, "syncMode", 1.0};
    brellin::UIParam voice{this, "voice", 1.0};
    // 0.3 is no quarter note at the tempos used here (0.25 s at 240 bpm, 0.5 s at 120, 1.0 s at
    // 60), so an untouched time can be told from a resynced one.
    brellin::UIParam time{this, "time", 0.3};
};

/// A complete board holding one pedal of `type`, synced to a quarter note when it has a time parameter.
std::shared_ptr<Pedal> addSyncedPedal(Fuzzmoor& fuzzmoor, const std::string& type) {
    // The order is add, fill, finalize: the pedal and its sync are in place before finalizeBoard
    // completes the board. The board stays in the session's own list, so returning the pedal is
    // enough.
    auto board = fuzzmoor.addBoard();
    auto pedal = PedalRegistry::makePedal(type);
    pedal->setTempoSync({{"time", TempoSync::division(NoteDivision::quarter)}});
    board->add(pedal);
    fuzzmoor.finalizeBoard(board);
    return pedal;
}

// Looks through the knobs first and then the switches, and returns the value of the first exact
// label match.
double nodeValue(const Pedal& pedal, const std::string& label) {
    for (const auto& knob : pedal.knobs())
        if (knob.label == label) return knob.node->value();
    for (const auto& sw : pedal.effectSwitches())
        if (sw.label == label) return sw.node->value();
    // ADD_FAILURE does not stop the test, so a value must still be returned. NaN equals nothing,
    // itself included, so an EXPECT_EQ on the result fails as well.
    ADD_FAILURE() << "no control " << label;
    return std::nan("");
}

TEST(FuzzmoorModelTest, ANewCoordinatorIsAnEmptySessionWithItsScopeTapAndAddsNothing) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    EXPECT_TRUE(fuzzmoor.boards.get().empty());
    EXPECT_FALSE(fuzzmoor.activeBoardIndex.get());
    EXPECT_EQ(fuzzmoor.rigVolume.get(), 1.0);
    EXPECT_FALSE(fuzzmoor.rigBypassed.get());
    EXPECT_FALSE(fuzzmoor.rigMuted.get());
    EXPECT_FALSE(fuzzmoor.inputMuted.get());
    EXPECT_TRUE(fuzzmoor.tempoEnabled.get());
    EXPECT_TRUE(fuzzmoor.tunerMutesRig.get());
    EXPECT_FALSE(fuzzmoor.isRecording.get());
    EXPECT_FALSE(fuzzmoor.midiMap.get());
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 120.0);
    EXPECT_TRUE(fuzzmoor.inputSource.get().isTestLoop());
    // Without boards the main group holds no nodes, and the bus free list must match the one the
    // rig kept, so an empty session holds no audio bus.
    EXPECT_TRUE(mainGroupOrder(rig.engine()).empty());
    EXPECT_EQ(rig.engine().busAllocator().audioFreeList(), rig.freeListBefore());

    // Inputs in ascending order, then outputs; the engine renders into the same capture.
    const auto tap = fuzzmoor.scopeTap.get();
    // A fatal check, because the lines below dereference the tap.
    ASSERT_NE(tap, nullptr);
    EXPECT_EQ(tap, rig.engine().scopeTap());
    // Output buses come first in the numbering: two outputs take 0 and 1, so the first input is
    // bus 2. The tap lists that input ahead of them.
    EXPECT_EQ(tap->buses(), (std::vector<std::int64_t>{2, 0, 1}));
    EXPECT_EQ(tap->bufferSize(), Fuzzmoor::defaultScopeBufferSize);
    std::vector<std::string> labels;
    for (const auto bus : tap->buses()) labels.push_back(fuzzmoor.scopeLaneLabel(static_cast<int>(bus)));
    EXPECT_EQ(labels, (std::vector<std::string>{"In 0", "Out L", "Out R"}));
}

TEST(FuzzmoorModelTest, WithFourOutputsTheThirdOutputAndTheFirstInputAreNamedByNumber) {
    // Four outputs take buses 0 to 3 and push the first input to bus 4. Bus 2, which is "In 0"
    // with two outputs, is therefore "Out 2" here, so a label depends on the channel count and not
    // on the bus number alone.
    SessionRig rig([](brellin::SynthesisEngineConfig& config) { config.numOutputChannels = 4; });
    EXPECT_EQ(rig.fuzzmoor->scopeTap.get()->buses(), (std::vector<std::int64_t>{4, 0, 1, 2, 3}));
    EXPECT_EQ(rig.fuzzmoor->scopeLaneLabel(2), "Out 2");
    EXPECT_EQ(rig.fuzzmoor->scopeLaneLabel(3), "Out 3");
    EXPECT_EQ(rig.fuzzmoor->scopeLaneLabel(4), "In 0");
}

TEST(FuzzmoorModelTest, PropertiesNotifyByTheirRule) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const MIDIMap map = everyCaseMIDIMap();
    MIDIMap renamed = map;
    ASSERT_FALSE(renamed.switches.empty());
    // Nothing but the hint differs from the original map, so the case below shows that map
    // equality takes the hint into account.
    renamed.switches.front().displayNameHint = "another name";
    MIDIMap reordered = map;
    // The swap needs two different keys. With equal ones the reordered map would equal the
    // original and its case could not expect a notification.
    ASSERT_GE(reordered.keys.size(), 2u);
    ASSERT_NE(reordered.keys[0], reordered.keys[1]);
    std::swap(reordered.keys[0], reordered.keys[1]);

    struct Case {
        std::string name;
        std::function<platform::Subscription(std::function<void()>)> watch;
        std::function<void()> change;
        int notifications;
    };
    // Turns a property of any value type into the one signature Case needs and drops the value
    // passed to the subscriber. The property is held by reference, so the session must outlive the
    // table.
    auto watching = [](auto& property) {
        return [&property](std::function<void()> told) {
            return property.subscribe([told](const auto&) { told(); });
        };
    };
    // Captured by reference: the case that adds a board fills it, and the next case hands the same
    // board to removeBoard.
    std::shared_ptr<PedalBoard> board;
    // The cases share one session and run in order, each starting from what the one before left.
    // "The equal map" expects 0 because the case above it stored that map, and "absent map over
    // present" needs the reordered map still in place.
    const std::vector<Case> cases{
        {"an equal flag", watching(fuzzmoor.tunerMutesRig), [&] { fuzzmoor.assignTunerMutesRig(true); }, 0},
        {"a changed flag", watching(fuzzmoor.tunerMutesRig), [&] { fuzzmoor.assignTunerMutesRig(false); }, 1},
        {"absent map over absent", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(std::nullopt); }, 0},
        {"a present map over absent", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(map); }, 1},
        {"the equal map", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(map); }, 0},
        {"a map differing in a name hint", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(renamed); }, 1},
        {"the same bindings reordered", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(reordered); }, 1},
        {"absent map over present", watching(fuzzmoor.midiMap), [&] { fuzzmoor.assignMidiMap(std::nullopt); }, 1},
        {"an equal input source", watching(fuzzmoor.inputSource),
         [&] { fuzzmoor.assignInputSource(InputSource::testLoop()); }, 0},
        {"an added board, in place", watching(fuzzmoor.boards), [&] { board = fuzzmoor.addBoard(); }, 1},
        {"a removed board, in place", watching(fuzzmoor.boards), [&] { fuzzmoor.removeBoard(board); }, 1},
        {"the same chain recipe", watching(fuzzmoor.preBoardStates), [&] { fuzzmoor.assignPreBoardStates({}); }, 0},
    };
    for (const Case& c : cases) {
        int told = 0;
        // The subscription lasts for one pass of the loop, so a later case cannot raise this
        // counter. The cases that expect 0 also show that subscribing does not itself call back.
        const platform::Subscription token = c.watch([&told] { ++told; });
        c.change();
        EXPECT_EQ(told, c.notifications) << c.name;
    }

    // A board bypass notifies even when the set stays as it was.
    board = fuzzmoor.addBoard();
    int told = 0;
    const auto token = fuzzmoor.bypassedBoards.subscribe([&told](const auto&) { ++told; });
    // The board is not in the bypassed set, so this call changes nothing, and neither does the
    // last one, which repeats true. All three count, hence 3.
    fuzzmoor.setBoardBypassed(board, false);
    fuzzmoor.setBoardBypassed(board, true);
    fuzzmoor.setBoardBypassed(board, true);
    EXPECT_EQ(told, 3);
}

TEST(FuzzmoorModelTest, SetBpmIgnoresATempoThatIsNotFiniteAndPositive) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    auto pedal = addSyncedPedal(fuzzmoor, SyncTestPedal::typeName);
    pedal->setTempoSync({{"time", TempoSync::division(NoteDivision::quarter)}});
    auto& time = static_cast<SyncTestPedal&>(*pedal).time;
    // Moves the time off the 0.5 s of a quarter note at 120 bpm, so a resync caused by a refused
    // tempo would show.
    time.set(0.3);

    // Both halves of the rule are covered: -60 is finite but not positive, positive infinity is
    // positive but not finite, and NaN is neither.
    for (const double bpm : {0.0, -60.0, std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        fuzzmoor.setBpm(bpm);
        EXPECT_EQ(fuzzmoor.clock()->bpm(), 120.0) << bpm;
        EXPECT_EQ(time.value(), 0.3) << bpm;
    }
    // A valid tempo gets through after the refused ones, which shows that the pedal's sync was
    // live all along.
    fuzzmoor.setBpm(60.0);
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 60.0);
    EXPECT_DOUBLE_EQ(time.value(), 1.0);  // a quarter note at 60 bpm
}

TEST(FuzzmoorModelTest, TheTempoSwitchResyncsOnEveryCallAndTurnsTempoDependentSwitchesOff) {
    SessionRig rig;
    // Must come before addSyncedPedal, which asks the registry for this name. The registration is
    // scoped to this test.
    ScopedPedalRegistration kind(PedalType(TempoSwitchPedal::typeName), PedalKind::of<TempoSwitchPedal>());
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    auto pedal = addSyncedPedal(fuzzmoor, TempoSwitchPedal::typeName);
    auto& tempoPedal = static_cast<TempoSwitchPedal&>(*pedal);

    // The plain store never re-applies; the operation does, also when sync was already on.
    tempoPedal.time.set(0.3);
    fuzzmoor.assignTempoEnabled(true);
    EXPECT_EQ(tempoPedal.time.value(), 0.3);
    fuzzmoor.setTempoEnabled(true);
    // A quarter note at the default 120 bpm is 60 / 120 = 0.5 s.
    EXPECT_DOUBLE_EQ(tempoPedal.time.value(), 0.5);
    tempoPedal.time.set(0.3);
    fuzzmoor.setTempoEnabled(true);
    EXPECT_DOUBLE_EQ(tempoPedal.time.value(), 0.5);

    // Off: the tempo-dependent switch goes to its first option, nothing else moves.
    tempoPedal.time.set(0.7);
    fuzzmoor.setTempoEnabled(false);
    EXPECT_FALSE(fuzzmoor.tempoEnabled.get());
    EXPECT_EQ(nodeValue(tempoPedal, "Sync"), 0.0);
    EXPECT_EQ(nodeValue(tempoPedal, "Voice"), 1.0);
    EXPECT_EQ(tempoPedal.time.value(), 0.7);
}

TEST(FuzzmoorModelTest, TapTempoSetsTheClockAndResyncsEveryPedalOnlyWithSyncOn) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    auto pedal = addSyncedPedal(fuzzmoor, SyncTestPedal::typeName);
    auto& time = static_cast<SyncTestPedal&>(*pedal).time;

    // Seven taps 0.25 s apart: 240 bpm from the last four intervals; five taps kept.
    for (int tap = 0; tap < 7; ++tap) {
        // The first tap has no interval before it. The rig's own clock makes the gaps exact, so
        // the test neither sleeps nor depends on real time.
        if (tap > 0) rig.tapClock->advance(250ms);
        fuzzmoor.tapTempo();
    }
    EXPECT_DOUBLE_EQ(fuzzmoor.clock()->bpm(), 240.0);
    EXPECT_EQ(fuzzmoor.tapTimestamps().get().size(), 5u);
    EXPECT_DOUBLE_EQ(time.value(), 0.25);

    // Sync off: the clock follows the taps, the pedal does not.
    fuzzmoor.assignTempoEnabled(false);
    rig.tapClock->advance(3s);  // a new series
    fuzzmoor.tapTempo();
    // The three-second gap dropped the five earlier taps, so the count restarts at this one.
    EXPECT_EQ(fuzzmoor.tapTimestamps().get().size(), 1u);
    rig.tapClock->advance(500ms);
    fuzzmoor.tapTempo();
    // One interval of 0.5 s gives 60 / 0.5 = 120 bpm. With sync on, the pedal would have moved to
    // 0.5 s.
    EXPECT_DOUBLE_EQ(fuzzmoor.clock()->bpm(), 120.0);
    EXPECT_DOUBLE_EQ(time.value(), 0.25);

    fuzzmoor.assignTapTimestamps({});
    EXPECT_TRUE(fuzzmoor.tapTimestamps().get().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
