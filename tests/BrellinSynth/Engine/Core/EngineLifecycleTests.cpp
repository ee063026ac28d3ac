/*
 * Runs a whole engine through start, rendered blocks, stop and destruction, and checks what it
 * publishes, counts and lets go of. The stepping driver renders a block only when step() asks for
 * one, so edits made while running stay queued until then. The timed work of the free worker
 * follows a manual clock: a test advances the clock, then syncs with the worker, and the sync
 * returns once the jobs queued before it are done. A count read without that sync could be taken
 * before the worker had looked.
 */
#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "Platform/FlushToZero.h"
#include "Platform/SerialQueue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
using Kind = SynthesisEngineState::Kind;

namespace {

class RecordingListener : public SynthesisEngineListener {
public:
    void engineStateDidChange(SynthesisEngine&, const SynthesisEngineState& state) override {
        kinds.push_back(state.kind());
        // idle follows a failed start and has a null error, so copying the error for startFailed
        // alone keeps it readable once start() has thrown.
        if (state.kind() == Kind::startFailed) error = state.error();
        runningWhenTold.push_back(false);
    }
    std::vector<Kind> kinds;
    std::vector<bool> runningWhenTold;
    std::exception_ptr error;
};

TEST(EngineLifecycleTest, NewEngineIsIdleAtTimeZeroWithOnlyTheMainGroup) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    EXPECT_EQ(engine.currentState().kind(), Kind::idle);
    EXPECT_FALSE(engine.isRunning());
    EXPECT_EQ(engine.currentTime(), 0);
    EXPECT_EQ(engine.segmentSerial(), 1u);
    EXPECT_EQ(engine.rootGroup()->count(), 1);
    ASSERT_NE(engine.rootGroup()->headNode(), nullptr);
    EXPECT_EQ(engine.rootGroup()->headNode()->synth(), engine.mainGroup());
    EXPECT_TRUE(engine.rootGroup()->isPersistent());
    EXPECT_TRUE(engine.mainGroup()->isPersistent());
    EXPECT_EQ(engine.masterGain(), 1.0);
    EXPECT_FALSE(engine.isMuted());
    EXPECT_NE(engine.sharedTables().sineTable(), nullptr);
}

// One row of the table below: run acts on a fresh engine, and expected is the full list of kinds
// it must publish. The name becomes part of the test's name, so it has to be unique and made of
// letters, digits or underscores.
struct StateCase {
    const char* name;
    std::function<void(EngineRig&)> run;
    std::vector<Kind> expected;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class EngineStateSequence : public testing::TestWithParam<StateCase> {};

TEST_P(EngineStateSequence, PublishesExactlyTheseStates) {
    EngineRig rig;
    auto listener = std::make_shared<RecordingListener>();
    rig.engine->addSynthesisEngineListener(listener);
    GetParam().run(rig);
    EXPECT_EQ(listener->kinds, GetParam().expected);
}

// A call that changes nothing publishes nothing: stop() on an idle engine gives an empty list, and
// a second start() or stop() adds no kinds to the first one's. A restart goes from stopped to
// starting without passing idle.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EngineStateSequence,
    testing::Values(
        StateCase{"StartStop", [](EngineRig& r) { r.engine->start(); r.engine->stop(); },
                  {Kind::starting, Kind::started, Kind::tearingDown, Kind::stopped}},
        StateCase{"StopWhileIdle", [](EngineRig& r) { r.engine->stop(); }, {}},
        StateCase{"SecondStart", [](EngineRig& r) { r.engine->start(); r.engine->start(); },
                  {Kind::starting, Kind::started}},
        StateCase{"SecondStop",
                  [](EngineRig& r) { r.engine->start(); r.engine->stop(); r.engine->stop(); },
                  {Kind::starting, Kind::started, Kind::tearingDown, Kind::stopped}},
        StateCase{"Restart",
                  [](EngineRig& r) { r.engine->start(); r.engine->stop(); r.engine->start(); },
                  {Kind::starting, Kind::started, Kind::tearingDown, Kind::stopped, Kind::starting,
                   Kind::started}}),
    [](const testing::TestParamInfo<StateCase>& info) { return std::string(info.param.name); });

TEST(EngineLifecycleTest, FailingSetupOrStartPublishesStartFailedThenIdleAndRetries) {
    for (bool failSetup : {true, false}) {
        SCOPED_TRACE(failSetup ? "setup" : "start");
        EngineRig rig;
        auto listener = std::make_shared<RecordingListener>();
        rig.engine->addSynthesisEngineListener(listener);
        auto error = std::make_exception_ptr(std::runtime_error("no device"));
        if (failSetup)
            rig.driver->failNextSetup(error);
        else
            rig.driver->failNextStart(error);
        EXPECT_THROW(rig.engine->start(), std::runtime_error);
        // The engine comes to rest in idle rather than startFailed, so the failure reaches
        // listeners as a passing state and the next start() begins from the same place as the
        // first.
        EXPECT_EQ(listener->kinds, (std::vector<Kind>{Kind::starting, Kind::startFailed, Kind::idle}));
        EXPECT_EQ(listener->error, error);  // the very object the driver threw
        EXPECT_FALSE(rig.engine->isRunning());
        EXPECT_EQ(rig.engine->currentState().kind(), Kind::idle);

        rig.engine->start();
        EXPECT_EQ(rig.driver->setupCount(), 2);
        EXPECT_TRUE(rig.engine->isRunning());
    }
}

TEST(EngineLifecycleTest, ListenersAreToldOnceInOrderAndDroppedWhenGone) {
    EngineRig rig;
    std::vector<std::string> calls;
    struct Named : SynthesisEngineListener {
        Named(std::vector<std::string>& c, std::string n) : calls(c), name(std::move(n)) {}
        void engineStateDidChange(SynthesisEngine&, const SynthesisEngineState&) override { calls.push_back(name); }
        std::vector<std::string>& calls;
        std::string name;
    };
    auto a = std::make_shared<Named>(calls, "a");
    auto b = std::make_shared<Named>(calls, "b");
    auto gone = std::make_shared<Named>(calls, "gone");
    rig.engine->addSynthesisEngineListener(a);
    rig.engine->addSynthesisEngineListener(a);  // once only
    rig.engine->addSynthesisEngineListener(gone);
    rig.engine->addSynthesisEngineListener(b);
    // Registration by now reads a, gone, b, and adding a again moves it behind b. Once gone has
    // expired the order is b, a, and start() publishes two states, which makes b, a, b, a.
    rig.engine->addSynthesisEngineListener(a);  // moves to the end
    // The engine must not keep a listener alive: a strong reference on its side would let this one
    // show up among the calls.
    gone.reset();
    rig.engine->start();
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a", "b", "a"}));

    calls.clear();
    rig.engine->removeSynthesisEngineListener(b);
    rig.engine->stop();
    EXPECT_EQ(calls, (std::vector<std::string>{"a", "a"}));
}

TEST(EngineLifecycleTest, SampleClockRunsOnAcrossRestarts) {
    EngineRig rig;
    rig.engine->start();
    rig.driver->step(10);
    EXPECT_EQ(rig.engine->currentTime(), 5120);
    EXPECT_EQ(rig.engine->elapsedSamples(), 5120);
    rig.engine->stop();
    rig.engine->start();
    EXPECT_EQ(rig.engine->currentTime(), 5120);
    // The elapsed count begins again at each start while the engine's time carries on, so a sample
    // time from before the stop does not come round a second time.
    EXPECT_EQ(rig.engine->elapsedSamples(), 0);
    rig.driver->step(2);
    EXPECT_EQ(rig.engine->elapsedSamples(), 1024);
    EXPECT_DOUBLE_EQ(rig.engine->elapsedSeconds(), 1024.0 / 48000.0);
    EXPECT_EQ(rig.engine->seconds(0.5), 24000);
    // The product is -0.00001 * 48000 = -0.48, which rounding down would turn into -1.
    EXPECT_EQ(rig.engine->seconds(-0.00001), 0);  // truncated toward zero
}

TEST(EngineLifecycleTest, SettersRefuseWhileRunning) {
    EngineRig rig;
    rig.engine->start();
    auto expectRunning = [](auto&& call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const SynthesisEngineConfigError& error) {
            EXPECT_EQ(error.kind(), SynthesisEngineConfigError::Kind::engineIsRunning);
        }
    };
    expectRunning([&] { rig.engine->setSampleRate(44100); });
    expectRunning([&] { rig.engine->setNumOutputChannels(4); });
    expectRunning([&] { rig.engine->setNumInputChannels(0); });
    rig.engine->stop();
    rig.engine->setSampleRate(44100);
    EXPECT_EQ(rig.engine->sampleRate(), 44100);
}

TEST(EngineLifecycleTest, MasterGainIgnoresValuesThatAreNotFiniteAsFloat) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.setMasterGain(0.5);
    // 1e300 and -1e39 are finite as doubles but lie beyond the float range of about 3.4e38, so as
    // floats they would turn into infinities. Each round must leave the earlier 0.5 in place.
    for (double ignored : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e39}) {
        engine.setMasterGain(ignored);
        EXPECT_EQ(engine.masterGain(), 0.5) << ignored;
    }
    engine.setMasterGain(-1.0);
    EXPECT_EQ(engine.masterGain(), -1.0);
    engine.setMasterGain(3e38);  // still a float
    EXPECT_EQ(engine.masterGain(), 3e38);
}

TEST(EngineLifecycleTest, StopEmptiesTheTreeTheQueuesAndTheMirror) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    // The synthesizers below are placed so that each is held from a different spot when stop()
    // comes: the main group, a nested group, the pending queue and the render's carry-over.
    auto inTree = std::make_shared<ConstantWriter>(0, 1.0f);
    auto group = std::make_shared<Group>();
    auto nested = std::make_shared<ConstantWriter>(1, 1.0f);
    engine.add(inTree);
    engine.add(group);
    engine.add(nested, NodePosition::head(group));
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 2);
    EXPECT_EQ(engine.groupCount(), 1);

    auto pending = std::make_shared<ConstantWriter>(0, 1.0f);
    auto carried = std::make_shared<ConstantWriter>(0, 1.0f);
    // 100000 samples are about 195 blocks of 512, so the next step can take the event from the
    // queue but cannot apply it yet.
    engine.schedule(carried, engine.currentTime() + 100000);
    rig.driver->step(1);  // now carried by the render
    engine.add(pending);  // still in the queue
    EXPECT_TRUE(engine.remove(inTree));  // a removal's extra reference in the queue
    const long inTreeUses = inTree.use_count();

    engine.stop();
    EXPECT_EQ(engine.synthesizerCount(), 0);
    EXPECT_EQ(engine.groupCount(), 0);
    EXPECT_EQ(engine.mainGroup()->count(), 0);
    EXPECT_EQ(engine.rootGroup()->count(), 1);
    const NodeTreeSnapshot snapshot = engine.nodeTreeMirror().snapshot();
    ASSERT_EQ(snapshot.root.children.size(), 1u);
    EXPECT_TRUE(snapshot.root.children[0].children.empty());
    // Nothing but the test holds them now: queue, carry-over and tree let go.
    EXPECT_LT(inTree.use_count(), inTreeUses);
    // Read after stop() with no sync on the free worker, so the references have to be gone by the
    // time stop() returns.
    EXPECT_EQ(inTree.use_count(), 1);
    EXPECT_EQ(pending.use_count(), 1);
    EXPECT_EQ(carried.use_count(), 1);
    EXPECT_EQ(group.use_count(), 1);
    group.reset();  // a dropped group takes its own list with it
    EXPECT_EQ(nested.use_count(), 1);

    // Nothing waits to be applied after a restart either.
    engine.start();
    rig.driver->step(1);
    EXPECT_EQ(engine.synthesizerCount(), 0);
}

TEST(EngineLifecycleTest, TheReleaseDrainLooksSeldomWhenIdleAndFreesWithin5msOfARemoval) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.freeWorker().sync([] {});
    auto synth = std::make_shared<ConstantWriter>(0, 1.0f);
    engine.add(synth);
    rig.driver->step(1);

    // A running engine with nothing to free, over one second of its clock in
    // steps of a millisecond: the worker looks a few times, not two hundred.
    const auto idleSecond = [&] {
        // The counter is read before and after, so the result is the number of looks in this
        // second. Syncing after each millisecond lets the worker finish what that tick made due;
        // one jump of a second would not show how often it wakes.
        const std::uint64_t before = engine.drainChecks();
        for (int ms = 0; ms < 1000; ++ms) {
            rig.main.clock().advance(1ms);
            engine.freeWorker().sync([] {});
        }
        return engine.drainChecks() - before;
    };
    EXPECT_LE(idleSecond(), 5u);
    EXPECT_LE(idleSecond(), 1u) << "settled: once a second";

    // A removal wakes it: what the render let go of dies within 5 ms.
    engine.remove(synth);
    // The block takes the node out and passes the references on. The clock has not moved, so no
    // timed drain is due and the sync below frees nothing.
    rig.driver->step(1);
    engine.freeWorker().sync([] {});
    EXPECT_GT(synth.use_count(), 1);  // the free queue holds it until a drain
    rig.main.clock().advance(5ms);
    engine.freeWorker().sync([] {});
    EXPECT_EQ(synth.use_count(), 1);

    // A hand-over nobody announced (the render's own, as a parameter source
    // swap makes) waits for the idle look, a second at most.
    idleSecond();
    auto orphan = std::make_shared<int>(0);
    ASSERT_TRUE(engine.parameterSourceKillQueue().enqueue(orphan));
    EXPECT_GT(orphan.use_count(), 1);
    rig.main.clock().advance(1s);
    engine.freeWorker().sync([] {});
    EXPECT_EQ(orphan.use_count(), 1);
}

TEST(EngineLifecycleTest, PeakLoadResetsEvery5s) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    engine.start();
    engine.freeWorker().sync([] {});

    // The load meter on the manual clock: a render that takes no clock time.
    struct Slow : Synthesizer {
        explicit Slow(platform::ManualClock& c) : clock(c) {}
        void evaluate(const SynthGraph& graph, int) override {
            clock.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(SynthesisEngine::rendering(graph).blockDurationNs() * fraction)));
        }
        platform::ManualClock& clock;
        double fraction = 0.5;
    };
    auto slow = std::make_shared<Slow>(rig.main.clock());
    engine.add(slow);
    rig.driver->step(1);
    EXPECT_NEAR(engine.peakCPU(), 0.5, 1e-6);
    // The peak reset lands 5 s after the start.
    rig.main.clock().advance(4s);
    engine.freeWorker().sync([] {});
    EXPECT_NEAR(engine.peakCPU(), 0.5, 1e-6);
    rig.main.clock().advance(1s);
    engine.freeWorker().sync([] {});
    EXPECT_EQ(engine.peakCPU(), 0.0);
    engine.remove(slow);
    rig.driver->step(1);
}

TEST(EngineLifecycleTest, LoadMeterAveragesAndKeepsThePeak) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    struct Costly : Synthesizer {
        explicit Costly(platform::ManualClock& c) : clock(c) {}
        void evaluate(const SynthGraph& graph, int) override {
            clock.advance(std::chrono::nanoseconds(static_cast<std::int64_t>(SynthesisEngine::rendering(graph).blockDurationNs() * fraction)));
        }
        platform::ManualClock& clock;
        double fraction = 0.5;
    };
    auto costly = std::make_shared<Costly>(rig.main.clock());
    engine.start();
    engine.add(costly);
    rig.driver->step(1);
    // The first block sets the average outright; smoothing up from zero would give far less than
    // 0.5.
    EXPECT_NEAR(engine.averageCPU(), 0.5, 1e-6);
    costly->fraction = 0.25;
    rig.driver->step(1);
    // The new load has a weight of one tenth: 0.9 * 0.5 + 0.1 * 0.25 = 0.475. The lighter block
    // leaves the peak alone.
    EXPECT_NEAR(engine.averageCPU(), 0.475, 1e-6);
    EXPECT_NEAR(engine.peakCPU(), 0.5, 1e-6);
    engine.resetPeakCPU();
    EXPECT_EQ(engine.peakCPU(), 0.0);
}

TEST(EngineLifecycleTest, DestroyingARunningEngineStopsItFirst) {
    auto deaths = std::make_shared<DeathRecord>();
    DrainedMainExecutor main;
    auto driverOwned = std::make_unique<SteppingDriver>();
    SteppingDriver* driver = driverOwned.get();
    auto config = applicationConfig(std::move(driverOwned));
    config.clock = main.sharedClock();
    auto engine = SynthesisEngine::make(std::move(config));
    auto listener = std::make_shared<RecordingListener>();
    engine->addSynthesisEngineListener(listener);
    engine->start();
    engine->add(std::make_shared<ConstantWriter>(0, 1.0f, deaths, 7));
    driver->step(1);
    engine.reset();
    EXPECT_EQ(listener->kinds.back(), Kind::stopped);
    // The engine held the one reference to this synthesizer, so its death proves the tree was
    // emptied before reset() returned.
    ASSERT_EQ(deaths->count(), 1u);
}

TEST(EngineLifecycleTest, FlushToZeroEntryPointSetsTheCallingThread) {
    // Flush-to-zero is a mode of the calling thread, so a thread of its own keeps it from changing
    // the arithmetic of other tests.
    std::thread([] {
        brellin_enable_flush_to_zero();
        EXPECT_TRUE(platform::isFlushToZeroEnabled());
    }).join();
}

}  // namespace
}  // namespace fuzzmoor::test
