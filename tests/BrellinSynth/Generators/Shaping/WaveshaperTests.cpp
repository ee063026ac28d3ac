#include "BrellinSynth/Generators/Shaping/Waveshaper.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestSignals.h"
#include "tests/support/WholeOrSplit.h"

#include <gtest/gtest.h>

#include <cmath>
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
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return -1.5 + 3.0 * static_cast<double>(n % 1000) / 999.0; });
    s->running = true;
    return s;
}
double sweepAt(std::int64_t n) { return -1.5 + 3.0 * static_cast<double>(n % 1000) / 999.0; }

bool sawBufferSlotWarning(GeneratorHarness& h) {
    LogCapture log;
    h.engine().drainReleaseQueues();
    for (const std::string& line : log.lines())
        if (line.find("buffer slots") != std::string::npos) return true;
    return false;
}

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
            const double v = sweepAt(b * 512 + i);
            ASSERT_NEAR(p.channel(0)[static_cast<std::size_t>(i)], std::clamp(v, -1.0, 1.0), 1e-15) << v;
        }
    }
}

TEST(WaveshaperTest, EndsAndMiddleReadTheirEntries) {
    const double t[4] = {0.1, 0.2, 0.4, 0.8};
    EXPECT_EQ(Waveshaper::shape(t, 4, -1.0), 0.1);
    EXPECT_NEAR(Waveshaper::shape(t, 4, 0.0), 0.3, 1e-15);
    EXPECT_EQ(Waveshaper::shape(t, 4, 1.0), 0.8);
    EXPECT_EQ(Waveshaper::shape(t, 4, 7.0), 0.8);
    EXPECT_EQ(Waveshaper::shape(t, 4, std::nan("")), 0.8);
    EXPECT_EQ(Waveshaper::shape(t, 4, -7.0), 0.1);
}

TEST(WaveshaperTest, ShortPullReadsTheTablesMiddle) {
    auto input = TestSource::constant(1.0);
    input->returnsAtMost = 100;
    const auto out = GeneratorHarness().pull(shaper(table({0.1, 0.2, 0.4, 0.8}), input), {.busOffset = 0, .length = 512});
    EXPECT_EQ(out.channel(0)[99], 0.8);
    EXPECT_NEAR(out.channel(0)[100], 0.3, 1e-15);
}

TEST(WaveshaperTest, SwappedTableAppliesFromTheNextBlockAndTheOldOneLeavesOffTheRenderThread) {
    GeneratorHarness h;
    auto deaths = std::make_shared<DeathRecord>();
    auto owner = std::make_shared<ProbedTable>(deaths, 1024);
    for (int i = 0; i < 1024; ++i) owner->buffer.setValue(2.0 * i / 1023.0 - 1.0, i);
    std::shared_ptr<BrellinBuffer> linear(owner, &owner->buffer);
    owner.reset();
    auto s = shaper(linear, sweep());
    linear.reset();

    const auto before = h.pull(s, {.busOffset = 0, .length = 512});
    EXPECT_NEAR(before.channel(0)[300], std::clamp(sweepAt(300), -1.0, 1.0), 1e-12);

    const std::vector<double> curve = tanhCurve(1024);
    ASSERT_TRUE(s->setTable(table(curve), h.engine()));
    const std::vector<GeneratorHarness::Segment> one{{.busOffset = 0, .length = 512}};
    const std::vector<std::shared_ptr<Generator>> roots{s};
    {
        AllocationGuard guard;
        h.pullRoots(roots, one);
    }
    EXPECT_EQ(deaths->count(), 0u) << "the old table waits in the kill queue";
    const double* t = curve.data();
    const auto after = h.pull(s, {.busOffset = 0, .length = 512});
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(after.channel(0)[static_cast<std::size_t>(i)], Waveshaper::shape(t, 1024, sweepAt(1024 + i))) << i;
    h.engine().drainReleaseQueues();
    EXPECT_EQ(deaths->count(), 1u) << "released by the drain on the control side";
}

TEST(WaveshaperTest, NoTableGivesZerosBeforeMulAdd) {
    GeneratorHarness h;
    auto s = shaper(table({-1.0, 1.0}), sweep(), 0.5);
    ASSERT_TRUE(s->setTable(nullptr, h.engine()));
    EXPECT_EQ(h.pull(s, {.busOffset = 0, .length = 512}).channel(0), std::vector<double>(512, 0.5));
    auto invalid = table({-1.0, 1.0});
    auto t = shaper(invalid, sweep());
    invalid->invalidate();
    EXPECT_EQ(h.pull(t, {.busOffset = 0, .length = 512}).channel(0), std::vector<double>(512, 0.0));
}

TEST(WaveshaperTest, NinthSwapBeforeARenderIsRefusedAndReported) {
    GeneratorHarness h;
    auto s = shaper(table({-1.0, 1.0}), sweep());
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
    const auto segments = GeneratorHarness::variedSegments();
    const std::vector<std::shared_ptr<Generator>> roots{s};
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        {
            AllocationGuard::Pause mainThread;
            ASSERT_TRUE(s->setTable(round == 1 ? nullptr : replacement, h.engine()));
        }
        h.pullRoots(roots, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
