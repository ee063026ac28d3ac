// Changing the engine's layout and the input source under a live rig: what
// is refused, what is rebuilt and kept, and changes that fail without costing
// the player the rig (the chain edits' failures among them).
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/BrellinFuzzmoor/Support/MIDIMapFixtures.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

/// The engine whose output count makes LayoutThrowingPedal fail; none outside its tests.
const brellin::SynthesisEngine* layoutEngine = nullptr;

/// Passes its input, except that its graph hook throws while layoutEngine has four outputs.
class LayoutThrowingPedal final : public Pedal {
public:
    // The registry key: fullRig() asks for the pedal by this name, and the fixture registers the
    // kind under the same constant.
    static constexpr const char* typeName = "Test Throwing On Four Outputs";
    // The tests compare this text in full, behind the prefix "Synthesizer.rebuildGraph() failed:
    // ", to tell which pedal made a build fail.
    static constexpr const char* message = "the layout test kind cannot be built on four outputs";
    explicit LayoutThrowingPedal(int inputBus = 0, int outputBus = 0)
        : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}
    std::string summary() const override { return "Fails to build its graph on four outputs."; }
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override {
        // With layoutEngine null the pedal is a plain pass-through. The count is read afresh on
        // each call, so the same pedal fails while the engine has four outputs and builds again
        // once it is back on two.
        if (layoutEngine && layoutEngine->numOutputChannels() == 4) throw std::runtime_error(message);
        return input;
    }
};

/// A rig of two boards (one with a parallel section), both chains and a MIDI map.
FuzzmoorState fullRig() {
    FuzzmoorState record = rigRecord();
    // The split's branches differ, one negating and one passing, so a rebuild that swapped or lost
    // one would show when two captures are compared. The second board's pedal is the one that
    // fails once layoutEngine has four outputs.
    record.boards = {boardOf("First", {pedalSegment(IdentityTestPedal::typeName),
                                       ParallelSectionState{.branchA = {pedalRecord(NegatingTestPedal::typeName)},
                                                            .branchB = {pedalRecord(IdentityTestPedal::typeName)},
                                                            .mode = SplitMode::both}}),
                     boardOf("Second", {pedalSegment(LayoutThrowingPedal::typeName)})};
    // The two chains hold different kinds, so a rebuild that mixed them up would change the
    // captured state.
    record.preChain = {pedalRecord(NegatingTestPedal::typeName)};
    record.postChain = {pedalRecord(IdentityTestPedal::typeName)};
    record.midiMap = everyCaseMIDIMap();
    return record;
}

/// Registers the layout kind for each test, which fullRig() holds.
class FuzzmoorReconfigurationTest : public ::testing::Test {
protected:
    // Runs however the test body ends, so an ASSERT or an exception that leaves early cannot leave
    // the pointer on an engine whose rig is already destroyed.
    ~FuzzmoorReconfigurationTest() override { layoutEngine = nullptr; }

private:
    // A member, so it is set up before the test body starts and outlives the rigs that the body
    // creates.
    ScopedPedalRegistration _layoutKind{PedalType(LayoutThrowingPedal::typeName), PedalKind::of<LayoutThrowingPedal>()};
};

// Turns the outcome of a call into a value: the exception it threw, of whatever type, or null if
// it returned normally. Check for null before rethrowing, since std::rethrow_exception needs a
// non-null pointer.
std::exception_ptr errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// The ASSERT returns from this helper alone, before a null pointer could be rethrown; the calling
// test goes on to its next check.
void expectEngineIsRunning(const std::exception_ptr& error) {
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const brellin::SynthesisEngineConfigError& thrown) {
        EXPECT_EQ(thrown.kind(), brellin::SynthesisEngineConfigError::Kind::engineIsRunning);
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

// The config error is caught first so that its message() is compared rather than a what(). The
// pointer must not be null, and an exception of neither type escapes and fails the test.
std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const brellin::SynthesisEngineConfigError& thrown) {
        return thrown.message();
    } catch (const std::exception& thrown) {
        return thrown.what();
    }
}

TEST_F(FuzzmoorReconfigurationTest, ARunningEngineRefusesEveryLayoutWhateverTheRecordHolds) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    const std::shared_ptr<PedalBoard> board = fuzzmoor.addBoard();
    fuzzmoor.finalizeBoard(board);
    rig.start();

    // Three records: one with rigRecord()'s own counts, one with the engine's present counts (2
    // out, 1 in) and one with new counts. On a stopped engine the second is simply not applied;
    // here it throws too, so the running check comes before any comparison.
    FuzzmoorState none = rigRecord();
    FuzzmoorState same = rigRecord();
    same.numOutputChannels = 2;
    same.numInputChannels = 1;
    FuzzmoorState other = rigRecord();
    other.numOutputChannels = 4;
    other.numInputChannels = 2;
    for (const FuzzmoorState* record : {&none, &same, &other})
        expectEngineIsRunning(errorOf([&] { fuzzmoor.applyChannelLayout(*record); }));
    // The arguments are sample rate, inputs, outputs: this asks for 2 inputs and 4 outputs, the
    // reverse of the order in which the record's counts are set above.
    expectEngineIsRunning(errorOf([&] { fuzzmoor.reconfigureEngine(44100.0, 2, 4); }));

    EXPECT_EQ(rig.engine().numOutputChannels(), 2);
    EXPECT_EQ(rig.engine().numInputChannels(), 1);
    EXPECT_EQ(rig.engine().sampleRate(), SessionRig::sampleRate);
    ASSERT_EQ(fuzzmoor.boards.get().size(), 1u);
    EXPECT_EQ(fuzzmoor.boards.get().front(), board);  // never torn down
}

// Applying needs both counts present and at least one of them different from the engine's. Given 2
// outputs and 1 input, a record with 2 and 3 is applied for its inputs alone, while 4 outputs
// without an input count changes nothing.
TEST_F(FuzzmoorReconfigurationTest, AStoredLayoutIsAppliedOnlyWhenBothCountsAreThereAndDiffer) {
    struct Case {
        std::string name;
        std::optional<int> outputs;
        std::optional<int> inputs;
        bool applied;
    };
    const std::vector<Case> cases{
        {"no counts", std::nullopt, std::nullopt, false},
        {"no input count", 4, std::nullopt, false},
        {"no output count", std::nullopt, 2, false},
        {"the engine's counts", 2, 1, false},
        {"other outputs", 4, 1, true},
        {"other inputs", 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        FuzzmoorState built = rigRecord();
        built.boards = {boardOf("Only", {pedalSegment(IdentityTestPedal::typeName)})};
        fuzzmoor.buildRig(built);
        rig.engine().setSampleRate(44100.0);  // the current rate is kept, not the rig's usual one
        // Holding the old board keeps it alive, so a rebuilt board cannot land at the same address
        // and pass for the old one in the pointer comparison below.
        const std::shared_ptr<PedalBoard> board = fuzzmoor.boards.get().front();
        const auto scope = fuzzmoor.scopeTap.get();

        FuzzmoorState record = rigRecord();
        record.numOutputChannels = c.outputs;
        record.numInputChannels = c.inputs;
        EXPECT_EQ(fuzzmoor.applyChannelLayout(record), c.applied);

        // The optionals are dereferenced only for applied cases, and those have both counts set.
        EXPECT_EQ(rig.engine().numOutputChannels(), c.applied ? *c.outputs : 2);
        EXPECT_EQ(rig.engine().numInputChannels(), c.applied ? *c.inputs : 1);
        EXPECT_EQ(rig.engine().sampleRate(), 44100.0);
        ASSERT_EQ(fuzzmoor.boards.get().size(), 1u);
        // The id comes from the record, so it survives a rebuild even though the board object does
        // not.
        EXPECT_EQ(fuzzmoor.boards.get().front()->id(), built.boards.front().id);
        // Untouched means not rebuilt: the same board object and the same scope.
        EXPECT_EQ(fuzzmoor.boards.get().front() == board, !c.applied);
        EXPECT_EQ(fuzzmoor.scopeTap.get() == scope, !c.applied);
    }
}

TEST_F(FuzzmoorReconfigurationTest, AReconfiguredRigKeepsItsContentAndSettingsAndLosesOnlyItsBypasses) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    fuzzmoor.loadRig(fullRig(), false);
    fuzzmoor.setBpm(90.0);
    fuzzmoor.setRigVolume(0.5);
    fuzzmoor.setRigMuted(true);
    fuzzmoor.setInputMuted(true);
    fuzzmoor.setRigBypassed(true);
    fuzzmoor.setBoardBypassed(fuzzmoor.boards.get().front(), true);
    // Captured with the bypasses on, yet expected to equal a capture taken after they are lost.
    // The record therefore does not show them, and they need checks of their own below.
    FuzzmoorState before = fuzzmoor.captureState();

    fuzzmoor.reconfigureEngine(96000.0, 3, 6);

    EXPECT_EQ(rig.engine().sampleRate(), 96000.0);
    EXPECT_EQ(rig.engine().numOutputChannels(), 6);
    EXPECT_EQ(rig.engine().numInputChannels(), 3);
    FuzzmoorState after = fuzzmoor.captureState();
    EXPECT_EQ(after.numOutputChannels, 6);
    EXPECT_EQ(after.numInputChannels, 3);
    // The counts are the one part of the record meant to differ, so they are set back to the old
    // values and a single comparison can cover all the rest.
    after.numOutputChannels = before.numOutputChannels;
    after.numInputChannels = before.numInputChannels;
    EXPECT_EQ(after, before);  // ids, labels, sections, chains, MIDI map and tempo
    EXPECT_EQ(fuzzmoor.clock()->bpm(), 90.0);
    EXPECT_EQ(fuzzmoor.rigVolume.get(), 0.5);
    EXPECT_TRUE(fuzzmoor.rigMuted.get());
    EXPECT_TRUE(fuzzmoor.inputMuted.get());
    EXPECT_FALSE(fuzzmoor.rigBypassed.get());
    for (const auto& board : fuzzmoor.boards.get()) EXPECT_FALSE(fuzzmoor.isBoardBypassed(board));

    // The scope follows the new layout: inputs first, then outputs.
    ASSERT_TRUE(fuzzmoor.scopeTap.get());
    // Engine buses number the outputs first: six outputs take 0 to 5 and three inputs take 6 to 8.
    // The scope lists the inputs ahead of the outputs, hence 6, 7, 8 and then 0 to 5.
    EXPECT_EQ(fuzzmoor.scopeTap.get()->buses(), (std::vector<std::int64_t>{6, 7, 8, 0, 1, 2, 3, 4, 5}));
}

TEST_F(FuzzmoorReconfigurationTest, ALiveInputTheNewLayoutLacksBecomesTheTestLoopBeforeTheRebuild) {
    struct Case {
        int channel;
        int inputs;
        InputSource expected;
    };
    // A live channel survives when it is below the new input count. Channel 1 is lost on one input
    // and kept on two; channel 0 is lost only when no input remains.
    const std::vector<Case> cases{
        {1, 1, InputSource::testLoop()},
        {0, 0, InputSource::testLoop()},
        {1, 2, InputSource::liveInput(1)},
        {0, 1, InputSource::liveInput(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("channel " + std::to_string(c.channel) + " on " + std::to_string(c.inputs) + " inputs");
        // Two inputs at the start make both channel 0 and channel 1 valid, so the first build
        // succeeds in each case and only the reconfiguration can put the source out of range.
        SessionRig rig([](brellin::SynthesisEngineConfig& config) { config.numInputChannels = 2; },
                       InputSource::liveInput(c.channel));
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        FuzzmoorState record = rigRecord();
        record.boards = {boardOf("Only", {pedalSegment(IdentityTestPedal::typeName)})};
        fuzzmoor.buildRig(record);

        // A live source on a channel the engine lacks would fail the rebuild.
        fuzzmoor.reconfigureEngine(SessionRig::sampleRate, c.inputs, 2);

        EXPECT_EQ(fuzzmoor.inputSource.get(), c.expected);
        ASSERT_EQ(fuzzmoor.boards.get().size(), 1u);
        EXPECT_EQ(fuzzmoor.boards.get().front()->id(), record.boards.front().id);
    }
}

TEST_F(FuzzmoorReconfigurationTest, SwitchingTheInputSourceRebuildsOnlyForANewSource) {
    // liveInput(1) needs a second input channel. The source is left at the rig's default, which is
    // the test loop, so the first switch below asks for what is already set.
    SessionRig rig([](brellin::SynthesisEngineConfig& config) { config.numInputChannels = 2; });
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    fuzzmoor.loadRig(fullRig(), false);
    const FuzzmoorState before = fuzzmoor.captureState();
    const std::shared_ptr<PedalBoard> board = fuzzmoor.boards.get().front();
    int notified = 0;
    // Subscribed after the load, so the count covers the two switches alone. The second must
    // notify exactly once, although it tears down and rebuilds the rig.
    const auto token = fuzzmoor.inputSource.subscribe([&](const InputSource&) { ++notified; });

    fuzzmoor.setInputSource(InputSource::testLoop());
    EXPECT_EQ(fuzzmoor.boards.get().front(), board);  // no teardown
    EXPECT_EQ(notified, 0);

    fuzzmoor.setInputSource(InputSource::liveInput(1));
    EXPECT_EQ(notified, 1);
    EXPECT_NE(fuzzmoor.boards.get().front(), board);
    FuzzmoorState after = fuzzmoor.captureState();
    EXPECT_EQ(after.inputSource, InputSource::liveInput(1));
    after.inputSource = before.inputSource;
    EXPECT_EQ(after, before);
}

// Each case makes a change throw and then expects the earlier capture back. Some are refused
// before anything is touched and keep the board object; the others fail during the rebuild and get
// an equal rig made of new objects.
TEST_F(FuzzmoorReconfigurationTest, ARefusedOrFailedChangeKeepsTheRigAsItWas) {
    struct Case {
        std::string name;
        std::function<void(brellin::SynthesisEngineConfig&)> adjust;
        std::function<void(Fuzzmoor&)> change;
        std::string message;
        bool tornDown;  // refused before the teardown when false
        bool running = false;  // the engine runs before the change, and again after it
    };
    const PedalType throwing{ThrowingTestPedal::typeName};
    const std::string graphHookFailed = std::string("Synthesizer.rebuildGraph() failed: ") + ThrowingTestPedal::message;
    const std::vector<Case> cases{
        {"a live channel the engine lacks", {}, [](Fuzzmoor& f) { f.setInputSource(InputSource::liveInput(3)); },
         FuzzmoorError::inputChannelOutOfRange(3, 1).what(), true},
        {"no outputs", {}, [](Fuzzmoor& f) { f.reconfigureEngine(44100.0, 1, 0); },
         "numOutputChannels must be >= 1, got 0", false},
        {"a sample rate of 0", {}, [](Fuzzmoor& f) { f.reconfigureEngine(0.0, 1, 2); },
         "sampleRate must be a finite value > 0, got 0.0", false},
        {"outputs checked against the inputs still in force",
         [](brellin::SynthesisEngineConfig& config) {
             // The request for 2 inputs and 400 outputs needs 402 buses and would fit in 512. It
             // is refused because the 400 new outputs are added to the 400 inputs still
             // configured, which makes 800.
             config.numAudioBuses = 512;  // room for the rig beside 400 inputs
             config.numInputChannels = 400;
         },
         [](Fuzzmoor& f) { f.reconfigureEngine(44100.0, 2, 400); },
         "numOutputChannels (400) + numInputChannels (400) exceeds numAudioBuses (512)", false},
        {"a rebuild that fails on the new layout", {}, [](Fuzzmoor& f) { f.reconfigureEngine(44100.0, 0, 4); },
         std::string("Synthesizer.rebuildGraph() failed: ") + LayoutThrowingPedal::message, true},
        {"a pre-board chain edit whose new pedal cannot be built", {},
         [&](Fuzzmoor& f) { f.appendPrePedal(throwing); }, graphHookFailed, true, true},
        {"a post-board chain edit whose new pedal cannot be built", {},
         [&](Fuzzmoor& f) { f.insertPostPedal(throwing, 0); }, graphHookFailed, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig(c.adjust, InputSource::liveInput(0));
        // Set before the load, which still succeeds because the engine has two outputs at that
        // point.
        layoutEngine = &rig.engine();
        Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
        fuzzmoor.loadRig(fullRig(), true);
        // Once more from its own capture, so the stored chain lists hold what the live chains capture.
        fuzzmoor.loadRig(fuzzmoor.captureState(), true);
        const FuzzmoorState before = fuzzmoor.captureState();
        const std::vector<PedalState> preChain = fuzzmoor.preBoardStates.get();
        const std::vector<PedalState> postChain = fuzzmoor.postBoardStates.get();
        const std::shared_ptr<PedalBoard> board = fuzzmoor.boards.get().front();
        // Read from the engine, not written as constants, because one case starts with 400 inputs.
        const int outputs = rig.engine().numOutputChannels();
        const int inputs = rig.engine().numInputChannels();
        if (c.running) rig.start();
        // Started after both loads, so only the change can log. An empty log also shows that the
        // restore worked, since a failed restore writes a line.
        LogCapture log;

        const std::exception_ptr error = errorOf([&] { c.change(fuzzmoor); });
        // Only the change needs the pointer, and this engine goes away at the end of the
        // iteration.
        layoutEngine = nullptr;

        ASSERT_TRUE(error);
        EXPECT_EQ(messageOf(error), c.message);
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(fuzzmoor.captureState(), before);  // boards, ids, chains, input source and layout
        EXPECT_EQ(fuzzmoor.preBoardStates.get(), preChain);
        EXPECT_EQ(fuzzmoor.postBoardStates.get(), postChain);
        // Matters most for the change to no inputs and four outputs: the source falls back to the
        // test loop before the rebuild fails, so the restore has to bring the live channel back as
        // well.
        EXPECT_EQ(fuzzmoor.inputSource.get(), InputSource::liveInput(0));
        // The reconfiguration cases ask for another rate, so this shows that the rate was refused
        // or put back along with the counts.
        EXPECT_EQ(rig.engine().sampleRate(), SessionRig::sampleRate);
        EXPECT_EQ(rig.engine().numOutputChannels(), outputs);
        EXPECT_EQ(rig.engine().numInputChannels(), inputs);
        // A new front board means that a teardown and a restore took place; the same object means
        // that the change was refused beforehand.
        EXPECT_EQ(fuzzmoor.boards.get().front() != board, c.tornDown);
        EXPECT_EQ(rig.engine().isRunning(), c.running);
        ASSERT_TRUE(fuzzmoor.scopeTap.get());
        // One scope bus for each engine output and input: 2 + 1 = 3 as a rule, and 2 + 400 = 402
        // in the wide case.
        EXPECT_EQ(fuzzmoor.scopeTap.get()->buses().size(), static_cast<std::size_t>(outputs + inputs));
    }
}

TEST_F(FuzzmoorReconfigurationTest, ARestoreThatFailsTooIsLoggedAndTheBuildErrorRethrown) {
    SessionRig rig;
    Fuzzmoor& fuzzmoor = *rig.fuzzmoor;
    FuzzmoorState record = rigRecord();
    // Two pedals for two failures. The layout pedal fails the rebuild on four outputs; back on two
    // outputs it passes, and the armed pedal then fails the restore. The layout pedal stands
    // first, so the first error carries its message although both would throw.
    record.boards = {boardOf("Doomed", {pedalSegment(LayoutThrowingPedal::typeName),
                                        pedalSegment(ArmedThrowingTestPedal::typeName)})};
    fuzzmoor.buildRig(record);
    layoutEngine = &rig.engine();
    // Armed only after buildRig(), which has to succeed for there to be a rig to lose.
    ArmedThrowingTestPedal::arm(true);
    LogCapture log;

    const std::exception_ptr error = errorOf([&] { fuzzmoor.reconfigureEngine(SessionRig::sampleRate, 1, 4); });
    // The switch is static and would otherwise carry over into later tests.
    ArmedThrowingTestPedal::arm(false);
    layoutEngine = nullptr;

    ASSERT_TRUE(error);
    EXPECT_EQ(messageOf(error), std::string("Synthesizer.rebuildGraph() failed: ") + LayoutThrowingPedal::message);
    // The caller gets the error that caused the trouble, and the restore's own error appears only
    // in the log, as a single line.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Fuzzmoor] restoring the previous rig failed: " +
                                                     std::string("Synthesizer.rebuildGraph() failed: ") +
                                                     ArmedThrowingTestPedal::message}));
    EXPECT_EQ(rig.engine().numOutputChannels(), 2);  // the layout is back even without the rig
}

}  // namespace
}  // namespace fuzzmoor::test
