// The sequencer runs on the stepping driver and the manual clock: each block
// waits until the body sleeps, hands the main thread's work over, renders and
// moves the clock on by the body's poll.
#include "BrellinSynth/Random/BrellinRandom.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/StepSequencer.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// With the defaults a step lasts one beat and its note half of that: at 120 bpm and 48000 Hz,
// 24000 samples with the note-off 12000 after the note-on. A probability of 1 always plays.
SequencerStep note(int pitch, double duration = 1.0, double gate = 0.5, double probability = 1.0) {
    return SequencerStep{.pitch = pitch, .gate = gate, .probability = probability, .duration = duration};
}

struct Call {
    bool on;
    int index;
    int pitch;
    std::int64_t sampleTime;
    // Compares all four fields, so lists of calls must match in kind, step, pitch and exact
    // sample.
    friend bool operator==(const Call&, const Call&) = default;
};

// Lets the test framework print a call in readable form when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << (c.on ? "on " : "off ") << c.index << " pitch " << c.pitch << " @" << c.sampleTime;
}

class StepSequencerTest : public ::testing::Test {
protected:
    StepSequencerTest() {
        // The engine runs before the clock is made on it. At 120 bpm and 48000 Hz one beat is
        // 24000 samples, the unit behind the sample numbers in these tests.
        rig.engine->start();
        clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    }

    ~StepSequencerTest() override {
        if (sequencer) {
            // Ends the body first. The callbacks, the mutex and the call lists are declared after
            // the sequencer and would otherwise be destroyed before it, while the body could still
            // write to them.
            sequencer->reset();
            // This is the smart pointer's own reset: it destroys the sequencer before the engine
            // is drained and stopped.
            sequencer.reset();
        }
        rig.drainFreesAndStop();
    }

    /// Records every call; note-ons and note-offs also run `onNote`.
    void make(std::vector<SequencerStep> steps) {
        sequencer = std::make_unique<StepSequencer>(std::move(steps), clock);
        sequencer->setOnNoteOn([this](int index, const SequencerStep& step, BrellinRoutineContext& ctx,
                                      std::int64_t sampleTime) {
            // Recorded ahead of the test's own callback, so a callback that resets the sequencer
            // or replaces its steps cannot change what is noted for this call.
            record({true, index, step.pitch, sampleTime});
            // Looked up at each call, so a test may set its callback after building the sequencer,
            // as long as it does so before the start.
            if (onNoteOn) onNoteOn(index, step, ctx, sampleTime);
        });
        sequencer->setOnNoteOff([this](int index, const SequencerStep& step, BrellinRoutineContext& ctx,
                                       std::int64_t sampleTime) {
            record({false, index, step.pitch, sampleTime});
            if (onNoteOff) onNoteOff(index, step, ctx, sampleTime);
        });
    }

    void record(Call call) {
        // The body's thread writes here while the test thread asks for copies, so both go through
        // the same mutex.
        std::lock_guard guard(callsMutex);
        calls.push_back(call);
        // Added together with the call, so entry k of both lists belongs to the same callback.
        stepsSeen.push_back(sequencer->currentStep());
    }

    std::vector<Call> takeCalls() {
        std::lock_guard guard(callsMutex);
        // Hands out a copy and clears nothing: the list grows for the whole test, and an earlier
        // size can serve as the index of the next new call.
        return calls;
    }

    /// Renders one block: first lets the body finish what it does and go back
    /// to sleep, then runs the main thread's work it posted.
    void block() {
        // Two sleepers belong to the engine, so the third is the body. The state is checked too,
        // because a body that is paused, ended or never started might not add a sleeper, and the
        // loop would spin forever.
        while (sequencer->state() == BrellinTask::State::running &&
               rig.main.clock().sleeperCount() < idleSleepers + 1)
            std::this_thread::yield();
        rig.main.pump();
        // One block is 512 / 48000 s, about 10.67 ms of audio, against the 10 ms the clock moves
        // below.
        rig.driver->step(1);
        rig.main.clock().advance(10ms);
    }

    /// Renders until the engine reaches `sampleTime`, keeping bus 0.
    void renderUntil(std::int64_t sampleTime) {
        // Stops on whole blocks, so it may overshoot: a target of 480000 takes 938 blocks and ends
        // at 480256.
        while (rig.engine->currentTime() < sampleTime) {
            block();
            const std::vector<float> out = rig.bus(0);
            output.insert(output.end(), out.begin(), out.end());
        }
    }

    // First among the members, so it is destroyed after the clock and the sequencer that use its
    // engine.
    EngineRig rig{[](SynthesisEngineConfig& config) {
        config.blockSize = 512;
        config.sampleRate = 48000.0;
    }};
    std::shared_ptr<BrellinClock> clock;
    // The engine's own sleepers on the manual clock while no body runs.
    static constexpr std::size_t idleSleepers = 2;
    std::unique_ptr<StepSequencer> sequencer;
    // Both are empty unless a test fills them, in which case they run on the body's thread.
    StepSequencer::Callback onNoteOn;
    StepSequencer::Callback onNoteOff;
    std::mutex callsMutex;
    std::vector<Call> calls;
    std::vector<int> stepsSeen;
    std::vector<float> output;
};

/// Synthesizers that write pitch / 128 to output 0 from the note-on's sample
/// to the note-off's.
void playPitchesOnOutputZero(StepSequencer::Callback& on, StepSequencer::Callback& off) {
    // Shared by the two callbacks as a queue, oldest note first. This fits because a note ends no
    // later than its step, so note-offs arrive in the order of their note-ons.
    auto playing = std::make_shared<std::vector<std::shared_ptr<ConstantWriter>>>();
    on = [playing](int, const SequencerStep& step, BrellinRoutineContext& ctx, std::int64_t sampleTime) {
        // A pitch divided by 128 is exact in a float, for example 60 / 128 = 0.46875, so the
        // output can be compared without a tolerance.
        auto synth = std::make_shared<ConstantWriter>(0, static_cast<float>(step.pitch) / 128.0f);
        playing->push_back(synth);
        ctx.schedule(synth, sampleTime);
    };
    off = [playing](int, const SequencerStep&, BrellinRoutineContext& ctx, std::int64_t sampleTime) {
        // Takes the oldest note, which relies on a note-on having come before; the queue must not
        // be empty here.
        ctx.remove(playing->front(), sampleTime);
        playing->erase(playing->begin());
    };
}

TEST_F(StepSequencerTest, NotesLandOnTheExactSampleOfTheirBeat) {
    make({note(60), note(62), SequencerStep::rest(), note(67)});
    playPitchesOnOutputZero(onNoteOn, onNoteOff);
    rig.driver->setGuardRenderThread(true);
    AllocationGuard guard;
    AllocationGuard::Pause testThread;
    // With true the first step falls on a coming beat instead of beat 0, here sample 24000.
    sequencer->start(rig.engine, true);
    renderUntil(480000);
    rig.driver->setGuardRenderThread(false);

    // Works out the output from the beat grid alone. For t = 130000 the place in the loop is
    // (130000 - 24000) % 96000 = 10000, which is beat 0 and inside the first 12000 samples, so 60
    // / 128 is expected.
    const auto expected = [](std::int64_t t) -> float {
        if (t < 24000) return 0.0f;
        const std::int64_t inLoop = (t - 24000) % 96000;
        const int beat = static_cast<int>(inLoop / 24000);
        if (inLoop % 24000 >= 12000) return 0.0f;
        const int pitches[] = {60, 62, 0, 67};
        return static_cast<float>(pitches[beat]) / 128.0f;
    };
    ASSERT_GE(output.size(), 480000U);
    int wrong = 0;
    for (std::size_t t = 0; t < 480000; ++t) {
        // The counter moves only on a mismatch, since the first test cuts the second short. Each
        // wrong sample is counted but only the first five are printed.
        if (output[t] != expected(static_cast<std::int64_t>(t)) && wrong++ < 5)
            ADD_FAILURE() << "sample " << t << ": " << output[t];
    }
    EXPECT_EQ(wrong, 0);

    const std::vector<Call> seen = takeCalls();
    ASSERT_GE(seen.size(), 10U);
    // The rest is step 2 at sample 72000: it takes up its beat but makes no call, so the list goes
    // from step 1 straight to step 3 at 24000 + 3 * 24000 = 96000.
    const std::vector<Call> firstLoop = {{true, 0, 60, 24000},  {false, 0, 60, 36000}, {true, 1, 62, 48000},
                                         {false, 1, 62, 60000}, {true, 3, 67, 96000},  {false, 3, 67, 108000},
                                         {true, 0, 60, 120000}, {false, 0, 60, 132000}};
    EXPECT_EQ(std::vector<Call>(seen.begin(), seen.begin() + 8), firstLoop);
    // The current step read inside a callback is the index passed to that same callback, for
    // note-offs too.
    EXPECT_EQ(std::vector<int>(stepsSeen.begin(), stepsSeen.begin() + 8),
              (std::vector<int>{0, 0, 1, 1, 3, 3, 0, 0}));
    for (const Call& call : seen) EXPECT_NE(call.pitch, -1);
    EXPECT_EQ(sequencer->lateCallCount(), 0);
}

TEST_F(StepSequencerTest, ATempoChangeRespacesTheStepsFromTheNextWait) {
    make({note(60), note(62), note(64), note(67)});
    sequencer->start(rig.engine, true);
    renderUntil(200000);
    clock->setBpm(60.0);
    // The render ends on a block boundary, sample 200192 rather than 200000, so the time is read
    // back for the arithmetic below.
    const std::int64_t changedAt = rig.engine->currentTime();
    renderUntil(480000);

    std::vector<std::int64_t> onsAfter;
    for (const Call& call : takeCalls())
        if (call.on && call.sampleTime > changedAt) onsAfter.push_back(call.sampleTime);
    ASSERT_GE(onsAfter.size(), 4U);
    // The first one after the change lies on the rebased beat grid.
    const double beatThere = 2.0 * static_cast<double>(changedAt) / 48000.0;
    EXPECT_EQ(onsAfter[0], changedAt + std::llround((std::ceil(beatThere) - beatThere) * 48000.0));
    // One beat at 60 bpm is 48000 samples, twice the old spacing.
    for (std::size_t k = 1; k < onsAfter.size(); ++k) EXPECT_EQ(onsAfter[k] - onsAfter[k - 1], 48000) << k;
    EXPECT_EQ(sequencer->lateCallCount(), 0);
}

TEST_F(StepSequencerTest, ACallbackThatResetsItsSequencerReturnsAtOnce) {
    make({note(60), note(62)});
    std::atomic<int> resets{0};
    onNoteOn = [&](int index, const SequencerStep&, BrellinRoutineContext&, std::int64_t) {
        // Resets on the first visit to step 1 only; the counter keeps the second run from being
        // reset as well.
        if (index == 1 && resets.fetch_add(1) == 0) sequencer->reset();
    };
    sequencer->start(rig.engine, true);
    while (resets.load() == 0) block();
    // The reset came from the body and could not wait for it, so the test waits here before it
    // reads the state.
    sequencer->waitUntilEnded();
    EXPECT_EQ(sequencer->state(), BrellinTask::State::idle);
    EXPECT_EQ(sequencer->currentStep(), 0);

    // The size before the restart is the index of the first call the new run makes, which must be
    // the note-on of step 0.
    const std::size_t before = takeCalls().size();
    sequencer->start(rig.engine, true);
    while (takeCalls().size() == before) block();
    EXPECT_EQ(takeCalls()[before].index, 0);
    EXPECT_TRUE(takeCalls()[before].on);
}

TEST_F(StepSequencerTest, StepTimesFollowGateAndDurationRules) {
    make({note(1, 1.0, 1.5), note(2, 1.0, -1.0), note(3, 0.5, nan), note(4, 0.0, 0.8), note(5, nan, 0.8),
          note(6, -2.0, 0.8), note(7, 1.0, 0.25)});
    sequencer->start(rig.engine, false);  // from beat 0, sample 0
    renderUntil(96000);
    const std::vector<Call> seen = takeCalls();
    ASSERT_GE(seen.size(), 14U);
    // Beats turn into samples at 24000 each, so the smallest advance of 0.001 beat is 24 samples:
    // 60000, 60024, 60048, 60072. The last note-off is a quarter of a beat, 6000 samples, after
    // 60072. Where times are equal, a step's note-on still comes before its note-off, and the old
    // step's note-off before the next note-on.
    const std::vector<Call> expected = {
        {true, 0, 1, 0},         {false, 0, 1, 24000},  // a gate above 1 ends with the step
        {true, 1, 2, 24000},     {false, 1, 2, 24000},  // a negative gate ends at once
        {true, 2, 3, 48000},     {false, 2, 3, 60000},  // a NaN gate counts as 1
        {true, 3, 4, 60000},     {false, 3, 4, 60000},  // no duration: the next step 0.001 beat on
        {true, 4, 5, 60024},     {false, 4, 5, 60024},  // so for NaN
        {true, 5, 6, 60048},     {false, 5, 6, 60048},  // and a negative one
        {true, 6, 7, 60072},     {false, 6, 7, 66072}};
    EXPECT_EQ(std::vector<Call>(seen.begin(), seen.begin() + 14), expected);
}

TEST_F(StepSequencerTest, ProbabilityDrawsOnlyBelowOneAndMatchesTheSeededGenerator) {
    // In place before the sequencer is made and started, so its generator is seeded with 777 like
    // the reference below.
    const ScopedSeedTickSource ticks([]() noexcept -> std::uint64_t { return 777; });
    // Steps of a thousandth of a beat: a thousand steps in one beat.
    std::vector<SequencerStep> steps = {note(1, 0.001, 0.5, 1.0), note(2, 0.001, 0.5, 0.5),
                                        note(3, 0.001, 0.5, 0.0), note(4, 0.001, 0.5, 2.0)};
    make(steps);
    sequencer->setLookahead(0.0);
    sequencer->start(rig.engine, false);
    // Two beats hold about two thousand of these steps, more than the thousand that are compared.
    renderUntil(2 * 24000);

    BrellinRandom random(777);
    std::vector<int> expected;
    for (int k = 0; k < 1000; ++k) {
        const SequencerStep& step = steps[static_cast<std::size_t>(k % 4)];
        // The order of the two tests matters: a probability of 1 or more must not use up a random
        // number, or the later draws would shift. Two of the four steps draw, so a thousand steps
        // take 500 numbers. A probability of 0 draws as well but can never exceed it.
        if (step.probability >= 1.0 || step.probability > random.unit()) expected.push_back(step.pitch);
    }
    std::vector<int> played;
    for (const Call& call : takeCalls())
        if (call.on && played.size() < expected.size()) played.push_back(call.pitch);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(std::count(played.begin(), played.end(), 3), 0);
    // One step in four has pitch 4, and its probability of 2 counts as certain: 1000 / 4 = 250.
    EXPECT_EQ(std::count(played.begin(), played.end(), 4), 250);
}

TEST_F(StepSequencerTest, AnEmptyListPollsUntilStepsArriveAndPlaysFromThatBeat) {
    make({});
    sequencer->start(rig.engine, false);
    renderUntil(30000);
    EXPECT_TRUE(takeCalls().empty());
    sequencer->setSteps({note(60)});
    // Ends on a block boundary, sample 30208, which makes the latest allowed note 30208 + 4800 +
    // 512 = 35520.
    const std::int64_t setAt = rig.engine->currentTime();
    renderUntil(60000);
    const std::vector<Call> seen = takeCalls();
    ASSERT_FALSE(seen.empty());
    // The next 0.1-s poll reads the beat of its moment; the note is at most a
    // poll and a block after the edit.
    EXPECT_GE(seen[0].sampleTime, setAt);
    EXPECT_LE(seen[0].sampleTime, setAt + 4800 + 512);
}

TEST_F(StepSequencerTest, StartStopPauseAndResumeFollowTheTask) {
    make({note(60, 0.25), note(62, 0.25)});
    EXPECT_EQ(sequencer->state(), BrellinTask::State::idle);
    sequencer->start(rig.engine, false);
    renderUntil(12000);
    EXPECT_EQ(sequencer->state(), BrellinTask::State::running);
    const int stepBefore = sequencer->currentStep();
    sequencer->start(rig.engine, false);  // no effect while running
    EXPECT_EQ(sequencer->currentStep(), stepBefore);

    sequencer->pause();
    EXPECT_EQ(sequencer->state(), BrellinTask::State::paused);
    const std::size_t callsAtPause = takeCalls().size();
    // Fifty blocks are 25600 samples, more than four of these 6000-sample steps, so a pause that
    // failed to hold would add several calls.
    for (int k = 0; k < 50; ++k) {
        rig.main.pump();
        rig.driver->step(1);
        rig.main.clock().advance(10ms);
    }
    // At most the call the body was already making when the pause came.
    EXPECT_LE(takeCalls().size(), callsAtPause + 1);
    const std::size_t callsPaused = takeCalls().size();
    sequencer->resume();
    EXPECT_EQ(sequencer->state(), BrellinTask::State::running);
    // The target is taken from the present time, since the paused blocks have already moved the
    // engine on.
    renderUntil(rig.engine->currentTime() + 24000);
    EXPECT_GT(takeCalls().size(), callsPaused);

    sequencer->stop();
    sequencer->waitUntilEnded();
    EXPECT_EQ(sequencer->state(), BrellinTask::State::stopped);
    const std::size_t callsAtStop = takeCalls().size();
    // A stopped sequencer can be started again without a reset, and it begins at step 0 instead of
    // where it stopped.
    sequencer->start(rig.engine, true);
    while (takeCalls().size() == callsAtStop) block();
    EXPECT_EQ(takeCalls()[callsAtStop].index, 0);
}

TEST_F(StepSequencerTest, AStepListReplacedByACallbackWrapsTheNextIndex) {
    make({note(1, 0.5), note(2, 0.5), note(3, 0.5), note(4, 0.5)});
    onNoteOn = [this](int index, const SequencerStep&, BrellinRoutineContext&, std::int64_t) {
        // Swaps the list from inside the body while step 2 is being played, so the change has to
        // take effect without waiting for the body.
        if (index == 2) sequencer->setSteps({note(10, 0.5), note(11, 0.5)});
    };
    sequencer->start(rig.engine, false);
    // The five notes checked fall on samples 0, 12000, 24000, 36000 and 48000; the render ends at
    // 48128, just past the last.
    renderUntil(4 * 12000);
    std::vector<int> pitches;
    for (const Call& call : takeCalls())
        if (call.on) pitches.push_back(call.pitch);
    ASSERT_GE(pitches.size(), 5U);
    // Steps 0, 1, 2 of the first list; then i = 3 of two steps is index 1.
    EXPECT_EQ(std::vector<int>(pitches.begin(), pitches.begin() + 5), (std::vector<int>{1, 2, 3, 11, 10}));
}

TEST_F(StepSequencerTest, TheLookaheadMustBeAFiniteNonNegativeTime) {
    make({});
    for (const double bad : {-0.01, nan, std::numeric_limits<double>::infinity()})
        EXPECT_THROW(sequencer->setLookahead(bad), std::invalid_argument) << bad;
    // Still the default, so the three refused values left nothing behind.
    EXPECT_EQ(sequencer->lookahead(), 0.05);
    sequencer->setLookahead(0.0);
    EXPECT_EQ(sequencer->lookahead(), 0.0);
    EXPECT_EQ(SequencerStep::rest().pitch, -1);
    EXPECT_EQ(SequencerStep::rest().gate, sequencerDefaultGate);
}

}  // namespace
}  // namespace fuzzmoor::test
