#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Sequencing/BrellinRoutine.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/BrellinRoutineError.h"
#include "BrellinSynth/Sequencing/RoutineControl.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <latch>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

/// Blocks of 64 frames at 48 kHz, the engine started: the sample clock moves
/// by `driver->step`.
class RoutineContextTest : public ::testing::Test {
protected:
    RoutineContextTest()
        : rig([](SynthesisEngineConfig& config) {
              config.blockSize = 64;
              config.sampleRate = 48000.0;
          }) {
        rig.engine->start();
        control->useClock(rig.engine->clock());
    }
    ~RoutineContextTest() override { rig.engine->stop(); }

    /// Blocks until the body sleeps on the engine's clock: the engine's two
    /// serial queues sleep on it whenever idle, so a third sleeper is the body.
    void waitForBodyAsleep() { rig.main.clock().waitForSleepers(3); }

    LogCapture log;
    EngineRig rig;
    // A context used on the test thread itself: its waits must already be due.
    std::shared_ptr<RoutineControl> control = std::make_shared<RoutineControl>();

};

TEST_F(RoutineContextTest, WaitsCountFromThePreviousDeadlineAndZeroOrNegativeMoveIt) {
    BrellinRoutineContext context(rig.engine, control);
    rig.main.clock().advance(1300ms);  // the body worked 1.3 s before its first wait
    context.wait(1.0);                 // due at 1.0: at once
    EXPECT_DOUBLE_EQ(context.now(), 1.3);
    context.wait(0.0);   // the deadline stays at 1.0
    context.wait(-0.5);  // and moves back to 0.5
    rig.main.clock().advance(200ms);
    context.wait(1.0);  // due at 1.5, which the clock has reached: at once
    EXPECT_DOUBLE_EQ(context.now(), 1.5);
}

TEST_F(RoutineContextTest, StopMakesEveryWaitThrow) {
    BrellinRoutineContext context(rig.engine, control);
    control->shouldStop = true;
    EXPECT_THROW(context.wait(-1.0), BrellinRoutineError);
    EXPECT_THROW(context.waitUntilSampleTime(0), BrellinRoutineError);
    EXPECT_THROW(context.checkStopped(), BrellinRoutineError);
    ParameterNode node(0.0);
    EXPECT_THROW(context.ramp(node, 1.0, 0.05), BrellinRoutineError);
    EXPECT_DOUBLE_EQ(node.value(), 0.2) << "a stopped ramp keeps its last written value";
}

TEST_F(RoutineContextTest, FirstWaitIsMeasuredFromTheStartOfTheBody) {
    std::latch worked(1);
    double woke = -1.0;
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        worked.wait();
        context.wait(1.0);
        woke = context.now();
    });
    routine.start(rig.engine);
    rig.main.clock().advance(500ms);  // the body's work before its wait
    worked.count_down();
    waitForBodyAsleep();
    rig.main.clock().advance(500ms);
    routine.control().waitForThread();
    EXPECT_DOUBLE_EQ(woke, 1.0);
}

TEST_F(RoutineContextTest, WaitUntilSampleTimeFollowsTheEngineAndMovesTheNextWake) {
    std::int64_t reached = -1;
    double afterReached = -1.0;
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        context.waitUntilSampleTime(640);
        reached = context.elapsedSamples();
        context.waitUntilSampleTime(0);  // long past: at once, and the next wait counts from now
        afterReached = context.now();
    });
    routine.start(rig.engine);
    waitForBodyAsleep();
    rig.driver->step(10);  // 640 samples; the body sees them at its next poll
    rig.main.clock().advance(250ms);
    routine.control().waitForThread();
    EXPECT_EQ(reached, 640);
    EXPECT_DOUBLE_EQ(afterReached, 0.25);
}

TEST_F(RoutineContextTest, TempoChangesKeepBothBeatCountsContinuous) {
    BrellinRoutineContext context(rig.engine, control);
    rig.main.clock().advance(1s);
    rig.driver->step(750);  // 48000 samples: one second
    EXPECT_DOUBLE_EQ(context.currentBeat(), 2.0);
    EXPECT_DOUBLE_EQ(context.elapsedBeats(), 2.0);
    EXPECT_DOUBLE_EQ(context.elapsedSeconds(), 1.0);

    context.setTempo(60.0);
    EXPECT_DOUBLE_EQ(context.currentBeat(), 2.0);
    EXPECT_DOUBLE_EQ(context.elapsedBeats(), 2.0);

    rig.main.clock().advance(500ms);
    rig.driver->step(375);
    EXPECT_DOUBLE_EQ(context.currentBeat(), 2.5);
    EXPECT_DOUBLE_EQ(context.elapsedBeats(), 2.5);
    context.waitBeats(0.5);  // 0.5 s at 60: due at 1.5 s
    EXPECT_DOUBLE_EQ(context.now(), 1.5);
}

TEST_F(RoutineContextTest, SampleAccountStartsAtTheBodysStart) {
    rig.driver->step(100);
    BrellinRoutineContext context(rig.engine, control);
    EXPECT_EQ(context.elapsedSamples(), 0);
    EXPECT_EQ(context.engineSamples(), 6400);
    rig.driver->step(3);
    EXPECT_EQ(context.elapsedSamples(), 192);
    EXPECT_DOUBLE_EQ(context.engineNow(), 6592.0 / 48000.0);
}

TEST_F(RoutineContextTest, RampWritesItsFirstStepBeforeSleepingAndEndsOnTheTarget) {
    struct Case {
        double seconds;
        double firstStep;  // the value while the body sleeps the first step
    };
    // 0.015 s: two steps of 7.5 ms; 0.004 s: one step, the target written before and after it.
    for (const Case& c : {Case{0.015, 0.5}, Case{0.004, 1.0}}) {
        ParameterNode node(0.0);
        BrellinRoutine routine([&](BrellinRoutineContext& context) { context.ramp(node, 1.0, c.seconds); });
        routine.start(rig.engine);
        waitForBodyAsleep();
        EXPECT_DOUBLE_EQ(node.value(), c.firstStep) << c.seconds;
        rig.main.clock().advance(20ms);
        routine.control().waitForThread();
        EXPECT_DOUBLE_EQ(node.value(), 1.0);
        routine.reset();
    }
}

TEST_F(RoutineContextTest, RampWithoutDurationWritesAtOnce) {
    BrellinRoutineContext context(rig.engine, control);
    ParameterNode node(0.25);
    context.ramp(node, 0.75, 0.0);
    EXPECT_DOUBLE_EQ(node.value(), 0.75);
    context.set(node, -1.0);
    EXPECT_DOUBLE_EQ(node.value(), -1.0);
}

TEST_F(RoutineContextTest, EngineChangesRunOnTheMainThreadAndFailuresAreLogged) {
    BrellinRoutineContext context(rig.engine, control);
    auto added = std::make_shared<ConstantWriter>(5, 1.0f);
    context.add(added);
    context.scheduleAfter(std::make_shared<ConstantWriter>(5, 1.0f), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(rig.main.executor().pendingCount(), 2u) << "nothing happens before the main thread pumps";
    rig.main.drain();
    rig.driver->step(1);
    EXPECT_EQ(added->evaluations(), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("[Brellin] RoutineContext.schedule(after:) failed: ", 0), 0u) << log.lines()[0];

    context.remove(added);
    rig.main.drain();
    rig.driver->step(1);
    EXPECT_EQ(added->evaluations(), 1);
}

}  // namespace

namespace {

TEST_F(RoutineContextTest, RemovalsAtASampleTimeOrAfterBeatsEndTheSynthThere) {
    struct Case {
        const char* name;
        double tempo;
        std::function<void(BrellinRoutineContext&, std::shared_ptr<Synthesizer>, std::int64_t start)> remove;
        std::int64_t frames;  // rendered between the add and the removal
    };
    const Case cases[] = {
        {"at a sample time", 120.0,
         [](BrellinRoutineContext& c, std::shared_ptr<Synthesizer> s, std::int64_t start) { c.remove(s, start + 1000); },
         1000},
        // 0.5 beats at 120 bpm: 0.25 s, 12000 samples from the engine's time on the main thread.
        {"after beats", 120.0,
         [](BrellinRoutineContext& c, std::shared_ptr<Synthesizer> s, std::int64_t) { c.removeAfterBeats(s, 0.5); },
         12000},
        // The beats turn into seconds at the tempo of the call.
        {"after beats at another tempo", 60.0,
         [](BrellinRoutineContext& c, std::shared_ptr<Synthesizer> s, std::int64_t) { c.removeAfterBeats(s, 0.25); },
         12000},
    };
    for (const Case& c : cases) {
        BrellinRoutineContext context(rig.engine, control);
        context.setTempo(c.tempo);
        auto synth = std::make_shared<ConstantWriter>(5, 1.0f);
        rig.engine->add(synth);
        const std::int64_t start = rig.engine->currentTime();
        c.remove(context, synth, start);
        rig.main.drain();
        rig.driver->step(static_cast<int>(c.frames / 64) + 3);
        std::int64_t rendered = 0;
        for (const auto& segment : synth->segments()) rendered += segment.count;
        EXPECT_EQ(rendered, c.frames) << c.name;
        EXPECT_EQ(rig.engine->synthesizerCount(), 0) << c.name;
    }
}

TEST_F(RoutineContextTest, NonFiniteTimesNeitherSpinNorStopTheProgram) {
    BrellinRoutineContext context(rig.engine, control);
    // NaN and -inf waits return at once and leave the schedule alone: the
    // next 1 s wait is still due 1 s after the start.
    context.wait(std::nan(""));
    context.wait(-std::numeric_limits<double>::infinity());
    rig.main.clock().advance(1s);
    context.wait(1.0);
    EXPECT_DOUBLE_EQ(context.now(), 1.0);

    // Unusable tempos are ignored.
    for (double bpm : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) context.setTempo(bpm);
    EXPECT_EQ(context.tempo(), 120.0);

    // A ramp of infinite length writes its target at once.
    ParameterNode node(0.0);
    context.ramp(node, 0.75, std::numeric_limits<double>::infinity());
    EXPECT_EQ(node.value(), 0.75);

    // A removal after a non-finite number of beats queues nothing and says why.
    auto synth = std::make_shared<ConstantWriter>(3, 1.0f);
    rig.engine->add(synth);
    context.removeAfterBeats(synth, std::numeric_limits<double>::infinity());
    rig.main.pump();
    rig.driver->step(1);
    EXPECT_EQ(rig.engine->synthesizerCount(), 1);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().rfind("[Brellin] RoutineContext.remove(afterBeats:) failed: ", 0), 0u);
}

TEST_F(RoutineContextTest, AnInfiniteWaitLastsUntilAStop) {
    std::atomic<bool> stoppedOut{false};
    BrellinRoutine routine([&](BrellinRoutineContext& context) {
        try {
            context.wait(std::numeric_limits<double>::infinity());
        } catch (const BrellinRoutineError&) {
            stoppedOut = true;
            throw;
        }
    });
    routine.start(rig.engine);
    waitForBodyAsleep();
    rig.main.clock().advance(3600s);
    waitForBodyAsleep();
    EXPECT_FALSE(stoppedOut.load());
    routine.reset();
    EXPECT_TRUE(stoppedOut.load());
}

}  // namespace
}  // namespace fuzzmoor::test
