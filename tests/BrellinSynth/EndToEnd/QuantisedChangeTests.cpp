// A task waits for the next beat of a tempo clock on the engine's sample
// clock, then schedules a synthesizer on the beat after: its first sample
// lands exactly there.
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "BrellinSynth/Sequencing/BrellinRoutineContext.h"
#include "BrellinSynth/Sequencing/BrellinTask.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

TEST(QuantisedChangeTest, ASynthScheduledOnTheNextBeatStartsExactlyOnIt) {
    EngineRig rig([](SynthesisEngineConfig& config) {
        config.blockSize = 64;
        config.sampleRate = 48000.0;
    });
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    auto synth = std::make_shared<ConstantWriter>(5, 1.0f);
    std::atomic<std::int64_t> scheduledAt{-1};

    BrellinTask task([&](BrellinRoutineContext& ctx) {
        ctx.waitUntilSampleTime(clock->nextBeat());
        const std::int64_t beat = clock->nextBeat();
        scheduledAt = beat;
        ctx.schedule(synth, beat);
    });
    task.start(rig.engine);

    std::int64_t firstSample = -1;
    for (int block = 0; block < 2000 && firstSample < 0; ++block) {
        // Until the body has scheduled, let it go back to sleep before the
        // render moves on, so it can't fall behind the clock.
        while (scheduledAt.load() < 0 && task.state() == BrellinTask::State::running &&
               rig.main.clock().sleeperCount() < 3)
            std::this_thread::yield();
        rig.driver->step(1);
        if (task.state() == BrellinTask::State::running) rig.main.clock().advance(10ms);  // its next poll
        rig.main.pump();
        if (!synth->segments().empty())
            firstSample = engine.currentTime() - engine.blockSize() + synth->segments().front().offset;
    }
    task.waitUntilComplete();
    EXPECT_EQ(scheduledAt.load(), 48000);  // beat 1 was reached at 24000; beat 2 is next
    EXPECT_EQ(firstSample, scheduledAt.load());
    EXPECT_EQ(task.state(), BrellinTask::State::stopped);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
