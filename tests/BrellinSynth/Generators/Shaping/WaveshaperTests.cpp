/*
 * Checks that Waveshaper maps an input of -1 to 1 across the whole of a mono table, interpolates
 * between entries and holds the end entries outside that range. Static calls to shape pin single
 * values, and harness pulls cover blocks, short input and a missing table. An engine test follows
 * a table swap: setTable hands over the new table, the next block uses it, and the old one is
 * destroyed away from the render thread. The rest covers the limit on waiting swaps, wrong table
 * shapes and allocation during rendering.
 */
#include "BrellinSynth/Generators/Shaping/Waveshaper.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

std::shared_ptr<BrellinBuffer> table(const std::vector<double>& values) {
    auto buffer = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(values.size()), 1);
    for (std::size_t i = 0; i < values.size(); ++i) buffer->setValue(values[i], static_cast<std::int64_t>(i));
    return buffer;
}
std::vector<double> tanhCurve(int size) {
    std::vector<double> v(static_cast<std::size_t>(size));
    // Spreads the indices evenly over -1 to 1, so the ends hold tanh(-3) and tanh(3). The size
    // must be at least 2, or the division by size - 1 has a zero divisor.
    for (int i = 0; i < size; ++i) v[static_cast<std::size_t>(i)] = std::tanh(3.0 * (2.0 * i / (size - 1) - 1.0));
    return v;
}

/// The probe owns the buffer; the handle aliases it, so both die together.
struct ProbedTable : DestructorProbe {
    ProbedTable(std::shared_ptr<DeathRecord> deaths, int size) : DestructorProbe(std::move(deaths), 1), buffer(size, 1) {}
    BrellinBuffer buffer;
};

std::shared_ptr<Waveshaper::Audio> shaper(std::shared_ptr<BrellinBuffer> t, ValidGeneratorInput input,
                                          ValidGeneratorInput add = 0.0) {
    return std::make_shared<Waveshaper::Audio>(
        Waveshaper::Parameters{.table = std::move(t), .input = std::move(input), .add = std::move(add)});
}

std::shared_ptr<TestSource> sweep() {
    // Rises from -1.5 at n = 0 to 1.5 at n = 999 and starts over, so about a third of it lies
    // outside -1 to 1 and exercises the clipping.
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return -1.5 + 3.0 * static_cast<double>(n % 1000) / 999.0; });
    s->running = true;
    return s;
}
// Must stay the same formula as in sweep, since it supplies the expected values.
double sweepAt(std::int64_t n) { return -1.5 + 3.0 * static_cast<double>(n % 1000) / 999.0; }

FUZZMOOR_CONFORMANCE_ROW(WaveshaperAudio) {
    ConformanceRow row;
    row.name = "Waveshaper.Audio";
    row.make = [](GeneratorHarness&) { return shaper(table(tanhCurve(64)), sweep()); };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(WaveshaperControl) {
    ConformanceRow row;
    row.name = "Waveshaper.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<Waveshaper::Control>(Waveshaper::Parameters{.table = table(tanhCurve(64)), .input = 0.3});
    };
    row.rateClass = RateClass::blockRateControl;
    return row;
}

TEST(WaveshaperTest, TwoEntryTableIsTheIdentityThatClips) {
    GeneratorHarness h;
    auto s = shaper(table({-1.0, 1.0}), sweep());
    for (int b = 0; b < 4; ++b) {
        const auto p = h.pull(s, {.busOffset = 0, .length = 512});
        for (int i = 0; i < 512; ++i) {
            // The source runs on between pulls, so sample i of block b is number b * 512 + i; four
            // blocks cover two full sweeps.
            const double v = sweepAt(b * 512 + i);
            ASSERT_NEAR(p.channel(0)[static_cast<std::size_t>(i)], std::clamp(v, -1.0, 1.0), 1e-15) << v;
        }
    }
}

TEST(WaveshaperTest, EndsAndMiddleReadTheirEntries) {
    const double t[4] = {0.1, 0.2, 0.4, 0.8};
    EXPECT_EQ(Waveshaper::shape(t, 4, -1.0), 0.1);
    // The position is (x + 1) / 2 * (size - 1): for 0 that is 1.5, halfway between 0.2 and 0.4.
    EXPECT_NEAR(Waveshaper::shape(t, 4, 0.0), 0.3, 1e-15);
    EXPECT_EQ(Waveshaper::shape(t, 4, 1.0), 0.8);
    EXPECT_EQ(Waveshaper::shape(t, 4, 7.0), 0.8);
    // NaN reads the last entry, so it yields neither NaN nor an index outside the table.
    EXPECT_EQ(Waveshaper::shape(t, 4, std::nan("")), 0.8);
    EXPECT_EQ(Waveshaper::shape(t, 4, -7.0), 0.1);
}

TEST(WaveshaperTest, ShortPullReadsTheTablesMiddle) {
    auto input = TestSource::constant(1.0);
    input->returnsAtMost = 100;
    const auto out = GeneratorHarness().pull(shaper(table({0.1, 0.2, 0.4, 0.8}), input), {.busOffset = 0, .length = 512});
    EXPECT_EQ(out.channel(0)[99], 0.8);
    // From sample 100 on the input counts as 0, which the table turns into 0.3; the output there
    // is neither 0 nor the last value repeated.
    EXPECT_NEAR(out.channel(0)[100], 0.3, 1e-15);
}

/// Pulls a generator and writes its channel 0 to output bus 0.
class GeneratorWriter : public brellin::Synthesizer {
public:
    explicit GeneratorWriter(std::shared_ptr<Generator> g) : _g(std::move(g)) {}
    void evaluate(const SynthGraph& graph, int count) override {
        const BlockResult r = _g->calculatedSamples(graph, count);
        // The generator's samples start at index 0, while the segment may start further into the
        // bus.
        float* out = writableBus(graph, 0) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += static_cast<float>(r.channel(0)[k]);
    }

private:
    std::shared_ptr<Generator> _g;
};

TEST(WaveshaperTest, SwappedTableAppliesFromTheNextBlockAndTheOldOneLeavesOffTheRenderThread) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    auto deaths = std::make_shared<DeathRecord>();
    auto owner = std::make_shared<ProbedTable>(deaths, 1024);
    for (int i = 0; i < 1024; ++i) owner->buffer.setValue(2.0 * i / 1023.0 - 1.0, i);
    // Shares ownership with the probe but points at its buffer, so the shaper's reference keeps
    // the whole probe alive.
    std::shared_ptr<BrellinBuffer> linear(owner, &owner->buffer);
    owner.reset();
    auto s = shaper(linear, 0.5);
    // With both local handles gone, the test no longer holds the table, and its death depends on
    // the shaper and the engine alone.
    linear.reset();
    auto writer = std::make_shared<GeneratorWriter>(s);
    engine.start();
    engine.add(writer);
    const auto blockSize = static_cast<std::size_t>(engine.blockSize());

    rig.driver->setGuardRenderThread(true);
    auto step = [&] {
        AllocationGuard guard;
        // Lifts the guard for this thread, which may allocate while it drives the step; the render
        // thread stays guarded.
        AllocationGuard::Pause self;
        rig.driver->step(1);
    };
    step();
    // Rounding from the interpolation in double disappears in the conversion to float, so equality
    // holds.
    EXPECT_EQ(rig.bus(0), std::vector<float>(blockSize, 0.5f)) << "the identity curve";

    const std::vector<double> curve = tanhCurve(1024);
    ASSERT_TRUE(s->setTable(table(curve), engine));
    step();
    rig.driver->setGuardRenderThread(false);
    EXPECT_EQ(rig.bus(0), std::vector<float>(blockSize, static_cast<float>(Waveshaper::shape(curve.data(), 1024, 0.5))))
        << "the new curve from the next block";
    EXPECT_EQ(deaths->count(), 0u) << "the old table waits in the kill queue for the drain";

    const std::thread::id renderThread = rig.driver->renderThreadId();
    rig.main.clock().advance(std::chrono::milliseconds(5));
    // The empty job makes this thread wait for the worker, so that the death is recorded before it
    // is counted.
    engine.freeWorker().sync([] {});
    expectDeathsOffTheRenderThread(*deaths, renderThread, 1);

    engine.remove(writer);
    // Renders one more block after the removal, before the test gives up its own references.
    rig.driver->step(1);
    writer.reset();
    s.reset();
    rig.drainFreesAndStop();
}

TEST(WaveshaperTest, NoTableGivesZerosBeforeMulAdd) {
    GeneratorHarness h;
    auto s = shaper(table({-1.0, 1.0}), sweep(), 0.5);
    ASSERT_TRUE(s->setTable(nullptr, h.engine()));
    // The missing table gives 0, and add then makes it 0.5, which shows that mul and add still
    // run.
    EXPECT_EQ(h.pull(s, {.busOffset = 0, .length = 512}).channel(0), std::vector<double>(512, 0.5));
    auto invalid = table({-1.0, 1.0});
    auto t = shaper(invalid, sweep());
    // Invalidated after the shaper has taken it, so the state of the buffer has to be noticed
    // while rendering.
    invalid->invalidate();
    EXPECT_EQ(h.pull(t, {.busOffset = 0, .length = 512}).channel(0), std::vector<double>(512, 0.0));
}

TEST(WaveshaperTest, NinthSwapBeforeARenderIsRefusedAndReported) {
    GeneratorHarness h;
    auto s = shaper(table({-1.0, 1.0}), sweep());
    // No pull comes between the swaps, so all eight are still waiting when the ninth arrives.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(s->setTable(table({-1.0, 1.0 + i}), h.engine())) << i;
    EXPECT_FALSE(sawBufferSlotWarning(h));
    EXPECT_FALSE(s->setTable(table({0.0, 0.0}), h.engine()));
    EXPECT_TRUE(sawBufferSlotWarning(h));
}

TEST(WaveshaperTest, ControlShapesTheScalarOncePerCompute) {
    auto c = std::make_shared<Waveshaper::Control>(Waveshaper::Parameters{.table = table({0.1, 0.2, 0.4, 0.8}), .input = 0.0});
    const auto out = GeneratorHarness().pull(c, {.busOffset = 0, .length = 512});
    EXPECT_NEAR(out.channel(0)[511], 0.3, 1e-15);
    EXPECT_NEAR(out.channel(0)[255], 0.15, 1e-15) << "the ramp from 0";
}

TEST(WaveshaperDeathTest, TablesOfTheWrongShapeStopTheProgram) {
    // In this style googletest starts the test program afresh for the child process, which suits a
    // program with threads better than a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(shaper(table({1.0}), 0.0), "Waveshaper: the table must be mono with at least 2 frames");
    EXPECT_DEATH(shaper(std::make_shared<BrellinBuffer>(8, 2), 0.0), "Waveshaper: the table must be mono");
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            shaper(table({-1.0, 1.0}), 0.0)->setTable(table({1.0, 2.0, 3.0}), h.engine());
        },
        "Waveshaper: a new table must be mono with 2 frames");
}

TEST(WaveshaperBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    expectSameBitsWholeOrSplit([] { return shaper(table(tanhCurve(1024)), sweep()); });
    auto shortInput = sweep();
    shortInput->returnsAtMost = 200;
    GeneratorHarness h;
    auto s = shaper(table(tanhCurve(256)), shortInput);
    auto replacement = table(tanhCurve(256));
    // The segments and roots are built before the guard begins, because filling vectors allocates.
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<Generator>> roots{s};
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        {
            AllocationGuard::Pause mainThread;
            // Goes from a table to none and back to the same table, so the guarded pulls meet each
            // of these changes.
            ASSERT_TRUE(s->setTable(round == 1 ? nullptr : replacement, h.engine()));
        }
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
