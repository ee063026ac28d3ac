/*
 * Checks the wavetable oscillator on small hand-made tables, then plays it through a running
 * engine. The phase is a position in table frames and wraps at the table's own length, which need
 * not be a power of two. swapTable puts a replacement in a queue, the next block takes the newest
 * one and hands the replaced ones over for release, and the phase carries on from where it was.
 * Because of that handover, tests must pull a block before they expect a new table and drain the
 * queues before they count released ones. The last tests measure aliasing and follow one swap from
 * the sound to the thread that frees the table.
 */
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Generators/Oscillators/OscTable.h"
#include "BrellinSynth/Generators/Oscillators/TableReading.h"
#include "BrellinSynth/Generators/Tables/WavetableFills.h"

#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/BrellinSynth/Generators/Oscillators/TableTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
// Used to fill the band-limited tables as well as to work out the expected phases, so both have to
// match the rate of the render.
constexpr double rate = 48000.0;

// Fills one cycle for a fundamental of hz at this file's rate. The content depends on that note,
// so a test should play the table at the frequency it was filled for.
std::shared_ptr<BrellinBuffer> bandLimited(BandLimitedWaveformKind kind, double hz, std::int64_t frames = 2048) {
    auto b = std::make_shared<BrellinBuffer>(frames, 1);
    fillBandLimited(*b, kind, hz, rate);
    return b;
}

// One rising cycle from -0.5 to just under 0.5: eight frames run from -0.5 to 0.375 in steps of
// 0.125. There is a single channel, so the data index is the frame number.
std::shared_ptr<BrellinBuffer> ramp(std::int64_t frames) {
    auto b = std::make_shared<BrellinBuffer>(frames, 1);
    for (std::int64_t i = 0; i < frames; ++i) b->recordingData()[i] = static_cast<double>(i) / frames - 0.5;
    return b;
}

FUZZMOOR_CONFORMANCE_ROW(OscTableAudio) {
    ConformanceRow row;
    row.name = "OscTable.Audio";
    row.make = [](GeneratorHarness&) {
        // 1000 frames is not a power of two, so the conformance checks also go through the general
        // wrap.
        return std::make_shared<OscTable::Audio>(OscTable::Parameters{
            .table = ramp(1000), .freq = 441.0, .phase = 0.1, .interpolation = TableInterpolation::cubic, .mul = 0.5, .add = 0.25});
    };
    return row;
}
FUZZMOOR_CONFORMANCE_ROW(OscTableControl) {
    ConformanceRow row;
    row.name = "OscTable.Control";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<OscTable::Control>(
            OscTable::Parameters{.table = ramp(1000), .freq = 5.0, .phase = 0.1, .mul = 0.5, .add = 0.25});
    };
    row.rateClass = RateClass::controlBlockControl;
    return row;
}

// Pulls one segment and returns its first channel. A swap queued before the call takes effect in
// this pull.
std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<Generator>& g, int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

// One table read with its expected opening samples; the name is only used in failure messages.
struct ReadCase {
    const char* name;
    double freq;
    // In cycles, so 0.25 is frame 1 of a four-frame table.
    double phase;
    TableInterpolation interpolation;
    std::vector<double> expected;
};

// The steps and table values are exact in binary, so the samples are compared with ==. At rate / 8
// the read moves half a frame, and linear gives 0.5 between 0 and 1. At 3.25 times the rate it
// moves 13 frames, which wraps to a step of 1.
TEST(OscTableAudioTest, ReadsTheFourFrameTable) {
    const ReadCase cases[] = {
        {"quarter rate", rate / 4, 0.0, TableInterpolation::none, {0, 1, 0, -1, 0, 1}},
        {"eighth rate, linear", rate / 8, 0.0, TableInterpolation::linear, {0, 0.5, 1, 0.5, 0, -0.5, -1, -0.5, 0}},
        {"eighth rate, cubic on frames", rate / 4, 0.25, TableInterpolation::cubic, {1, 0, -1, 0, 1}},
        {"frequency 0 repeats the start", 0.0, 0.25, TableInterpolation::linear, {1, 1, 1, 1}},
        {"backwards across the wrap", -rate / 4, 0.0, TableInterpolation::none, {0, -1, 0, 1, 0, -1}},
        {"more than a table per sample", 3.0 * rate + rate / 4, 0.0, TableInterpolation::none, {0, 1, 0, -1, 0}},
        {"NaN frequency holds", nan, 0.25, TableInterpolation::none, {1, 1, 1}},
        {"infinite frequency holds", -inf, 0.75, TableInterpolation::cubic, {-1, -1, -1}},
        {"NaN start phase starts at 0", rate / 4, nan, TableInterpolation::none, {0, 1, 0, -1}},
        {"start phase 1 is frame 0", rate / 4, 1.0, TableInterpolation::none, {0, 1, 0, -1}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h;
        auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
            .table = tableOf({0, 1, 0, -1}), .freq = c.freq, .phase = c.phase, .interpolation = c.interpolation});
        const std::vector<double> out = pullOnce(h, osc);
        for (std::size_t j = 0; j < c.expected.size(); ++j) EXPECT_EQ(out[j], c.expected[j]) << "sample " << j;
        // The phase is in frames, so its upper limit is the table length, 4, and not 1.
        EXPECT_TRUE(osc->phase() >= 0.0 && osc->phase() < 4.0) << osc->phase();
    }
}

TEST(OscTableAudioTest, StartPhaseIsAPlaceInTheTable) {
    // Reads the phase straight after construction, without a pull, so only the conversion from
    // cycles to frames is tested.
    auto at = [](double phase) {
        return OscTable::Audio(OscTable::Parameters{.table = ramp(1024), .freq = 0.0, .phase = phase}).phase();
    };
    // -0.25 wraps to 0.75 of a cycle, and 0.75 * 1024 is 768.
    EXPECT_EQ(at(-0.25), 768.0);
    EXPECT_EQ(at(1.0), 0.0);
    EXPECT_EQ(at(2.5), 512.0);
    EXPECT_EQ(at(inf), 0.0);
}

TEST(OscTableAudioTest, TablesOfAnyLengthWrapAndCubicFollowsTheCurve) {
    // A 1000-frame cycle of a sine read at 441 Hz from a phase of 0.3.
    auto sine = std::make_shared<BrellinBuffer>(1000, 1);
    // With 1000 frames the curve is much coarser than a 32768-frame sine, hence the tolerance of
    // 1e-7.
    sine->fillSine();
    GeneratorHarness h;
    auto osc = std::make_shared<OscTable::Audio>(
        OscTable::Parameters{.table = sine, .freq = 441.0, .phase = 0.3, .interpolation = TableInterpolation::cubic});
    const std::vector<double> out = renderBlocks(h, osc, 4);
    for (std::size_t j = 0; j < out.size(); ++j)
        ASSERT_NEAR(out[j], std::sin(2.0 * std::numbers::pi * (0.3 + 441.0 * j / rate)), 1e-7) << "sample " << j;
    // Three frames: the neighbours of the last frame wrap to the first two.
    auto three = std::make_shared<OscTable::Audio>(OscTable::Parameters{
        .table = tableOf({0, 3, 6}), .freq = 0.0, .phase = 2.5 / 3.0, .interpolation = TableInterpolation::linear});
    // The position is 2.5, between the last frame, 6, and frame 0, which holds 0. Their mean is 3.
    EXPECT_EQ(pullOnce(h, three, 1)[0], 3.0);
}

TEST(OscTableAudioTest, ShortGeneratorFrequencyAdvancesByNothingOnTheMissingSamples) {
    GeneratorHarness h;
    auto freq = TestSource::constant(rate / 4);
    // The two delivered samples move the phase by one frame each. The rest advance by nothing, so
    // the read stays on frame 2, whose value is 0.
    freq->returnsAtMost = 2;
    auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
        .table = tableOf({0, 1, 0, -1}), .freq = freq, .interpolation = TableInterpolation::none, .mul = 2.0});
    const std::vector<double> out = pullOnce(h, osc);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 2.0);
    for (int j = 2; j < 512; ++j) ASSERT_EQ(out[j], 0.0) << "sample " << j;
    EXPECT_EQ(osc->phase(), 2.0);
}

TEST(OscTableSwapTest, NoTableGivesTheAddTermAndHoldsThePhaseUntilOneReturns) {
    GeneratorHarness h;
    auto table = tableOf({0, 1, 0, -1});
    auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
        .table = table, .freq = rate / 4, .interpolation = TableInterpolation::none, .mul = 2.0, .add = 0.5});
    // Three samples read frames 0, 1 and 2 and leave the phase at 3.
    EXPECT_EQ(pullOnce(h, osc, 3), (std::vector<double>{0.5, 2.5, 0.5}));
    ASSERT_TRUE(osc->swapTable(nullptr, h.engine()));
    // With no table the read counts as 0, so only the add of 0.5 is left, and the phase does not
    // move.
    EXPECT_EQ(pullOnce(h, osc, 5), std::vector<double>(5, 0.5));
    EXPECT_EQ(osc->phase(), 3.0);
    ASSERT_TRUE(osc->swapTable(tableOf({0, 10, 0, -10}), h.engine()));
    // The new table is entered at the held frame 3: -10 * 2 + 0.5 is -19.5, followed by frames 0
    // and 1.
    EXPECT_EQ(pullOnce(h, osc, 3), (std::vector<double>{-19.5, 0.5, 20.5}));

    // An invalidated table silences the block the same way.
    auto invalid = tableOf({0, 1, 0, -1});
    auto held = std::make_shared<OscTable::Audio>(OscTable::Parameters{.table = invalid, .freq = rate / 4, .add = 0.5});
    invalid->invalidate();
    EXPECT_EQ(pullOnce(h, held, 4), std::vector<double>(4, 0.5));
    EXPECT_EQ(held->phase(), 0.0);
}

TEST(OscTableSwapTest, TwoSwapsBeforeABlockPlayTheSecondAndRetireTheOthers) {
    // Declared outside the inner scope so that it outlives the tables that count into it.
    std::atomic<int> releases{0};
    {
        GeneratorHarness h;
        auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
            .table = countedCopy(*tableOf({1, 1}), releases), .freq = 0.0, .interpolation = TableInterpolation::none});
        pullOnce(h, osc, 4);
        ASSERT_TRUE(osc->swapTable(countedCopy(*tableOf({2, 2}), releases), h.engine()));
        ASSERT_TRUE(osc->swapTable(countedCopy(*tableOf({3, 3}), releases), h.engine()));
        EXPECT_EQ(osc->pendingSwapCount(), 2);
        // One block empties both waiting swaps and plays only the last, so the table with 2s is
        // not heard.
        EXPECT_EQ(pullOnce(h, osc, 4), std::vector<double>(4, 3.0));
        EXPECT_EQ(osc->pendingSwapCount(), 0);
        // The block itself only queues the tables it gives up. They are released by this drain, so
        // the count is read after it.
        h.engine().drainReleaseQueues();
        EXPECT_EQ(releases.load(), 2) << "the first table and the passed-over second";
    }
    // The third table was still in use and goes when the oscillator and harness leave the scope.
    EXPECT_EQ(releases.load(), 3);
}

TEST(OscTableSwapTest, NinthSwapWhileEightWaitIsRefusedAndReported) {
    GeneratorHarness h;
    auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{.table = ramp(8), .freq = 100.0});
    // No block is pulled here, so nothing leaves the queue and the eight places fill up.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(osc->swapTable(ramp(8), h.engine())) << i;
    EXPECT_FALSE(sawBufferSlotWarning(h));
    auto refused = ramp(8);
    EXPECT_FALSE(osc->swapTable(refused, h.engine()));
    // A refused swap must not keep a reference, so the caller remains the only owner.
    EXPECT_EQ(refused.use_count(), 1);
    EXPECT_TRUE(sawBufferSlotWarning(h));
}

TEST(OscTableControlTest, AdvancesAWholeBlockThenRampsToTheRead) {
    auto table = std::make_shared<BrellinBuffer>(256, 1);
    // An uneven curve, so that reading the wrong frame gives a visibly different target.
    for (int i = 0; i < 256; ++i) table->recordingData()[i] = std::sin(0.1 * i) + 0.01 * i;
    GeneratorHarness h;
    auto osc = std::make_shared<OscTable::Control>(
        OscTable::Parameters{.table = table, .freq = rate / 256, .interpolation = TableInterpolation::none});
    double from = 0.0;
    // At rate / 256 the read moves one frame per sample, so 64 frames per block. The block
    // advances before it reads, which makes frame 64 the first target, and the fourth block wraps
    // to frame 0.
    for (const int frame : {64, 128, 192, 0}) {
        const std::vector<double> out = pullOnce(h, osc, 64);
        const double to = (*table)[frame];
        for (int j = 0; j < 64; ++j) ASSERT_NEAR(out[j], from + (j + 1) * (to - from) / 64.0, 1e-14) << frame;
        EXPECT_EQ(out[63], to);
        from = to;
    }
    // Without a table it ramps to the stage of zero and keeps moving.
    ASSERT_TRUE(osc->swapTable(nullptr, h.engine()));
    EXPECT_EQ(pullOnce(h, osc, 64)[63], 0.0);
    // The audio form holds its phase without a table; the control form goes on by 64 frames.
    EXPECT_EQ(osc->phase(), 64.0);
}

TEST(OscTableBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndSwapsAllocateNothing) {
    for (const TableInterpolation kind : {TableInterpolation::none, TableInterpolation::linear, TableInterpolation::cubic})
        expectSameBitsWholeOrSplit([kind] {
            // The source is made inside the factory, so each rendering begins with a fresh one.
            // The frequency climbs from 300 to 999 Hz, then drops back.
            auto freq = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return 300.0 + (n % 700); });
            freq->running = true;
            return std::make_shared<OscTable::Audio>(
                OscTable::Parameters{.table = ramp(1000), .freq = freq, .phase = 0.2, .interpolation = kind});
        });
    GeneratorHarness h;
    auto audio = std::make_shared<OscTable::Audio>(OscTable::Parameters{.table = ramp(300), .freq = 441.0});
    auto control = std::make_shared<OscTable::Control>(OscTable::Parameters{.table = ramp(300), .freq = 3.0});
    // Kept alive here throughout, so no pull can drop the last reference to it.
    auto replacement = ramp(300);
    const std::vector<std::shared_ptr<Generator>> roots{audio, control};
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) {
        {
            // Swapping belongs to the main thread's work and may allocate. The pause ends with
            // this block, so the pulls below are guarded again.
            AllocationGuard::Pause mainThread;
            // The middle round removes the table, so the pulls cover both losing a table and
            // getting one back.
            ASSERT_TRUE(audio->swapTable(round == 1 ? nullptr : replacement, h.engine()));
            ASSERT_TRUE(control->swapTable(round == 1 ? nullptr : replacement, h.engine()));
        }
        h.pullRoots(roots, segments);
    }
}

TEST(OscTableDeathTest, TablesOfTheWrongShapeStopTheProgram) {
    // In this style GoogleTest starts the test program afresh for each death test instead of only
    // forking, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(OscTable::Audio(OscTable::Parameters{.table = std::make_shared<BrellinBuffer>(8, 2), .freq = 1.0}),
                 "OscTable: the table must be mono");
    // A replacement needs the same length as the table it replaces: 9 frames against 8 stops the
    // program. The phase is a frame position, so a new length would give it a different meaning.
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            OscTable::Audio(OscTable::Parameters{.table = ramp(8), .freq = 1.0}).swapTable(ramp(9), h.engine());
        },
        "mono with 8 frames, not 1 channels of 9");
}

// ---- End to end ---------------------------------------------------------------

std::vector<float> renderOffline(const std::shared_ptr<Generator>& g, double seconds) {
    return renderGeneratorOffline(g, seconds, rate);
}

// At 1760 Hz only 13 harmonics fit below 24000 Hz. A table that holds more folds them back as
// tones off the harmonic series, and that is the level measured here.
TEST(OscTableEndToEndTest, BandLimitedTablesPlayHighNotesWithoutAliases) {
    for (const double note : {1760.0, 3520.0})
        for (const TableInterpolation kind : {TableInterpolation::linear, TableInterpolation::cubic}) {
            SCOPED_TRACE(testing::Message() << note << " Hz, interpolation " << static_cast<int>(kind));
            auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
                .table = bandLimited(BandLimitedWaveformKind::sawtooth, note), .freq = note, .interpolation = kind});
            const std::vector<float> out = renderOffline(osc, 2.0);
            ASSERT_GE(out.size(), 96000u);
            EXPECT_LT(aliasLevelDb<float>(out, 4096, 1 << 16, note, rate), -90.0);
        }
    // A table with every harmonic up to half its length aliases at this note:
    // the measurement sees it.
    auto full = std::make_shared<BrellinBuffer>(2048, 1);
    // 1023 is the highest harmonic that stays below half of the 2048 frames. The render with this
    // table proves that the -90 dB limit above can fail.
    fillPartials(*full, 1023);
    auto osc = std::make_shared<OscTable::Audio>(
        OscTable::Parameters{.table = full, .freq = 1760.0, .interpolation = TableInterpolation::cubic});
    const std::vector<float> out = renderOffline(osc, 2.0);
    EXPECT_GT(aliasLevelDb<float>(out, 4096, 1 << 16, 1760.0, rate), -30.0);
}

TEST(OscTableEndToEndTest, ASoundingTableSwapsAtABlockAndDiesOnTheFreeWorker) {
    EngineRig rig;
    SynthesisEngine& engine = *rig.engine;
    // The sample positions below are written as multiples of 512, so another block size would make
    // them wrong.
    ASSERT_EQ(engine.blockSize(), 512);
    auto deaths = std::make_shared<DeathRecord>();
    const auto saw = bandLimited(BandLimitedWaveformKind::sawtooth, 220.0, 4096);
    const auto square = bandLimited(BandLimitedWaveformKind::square, 220.0, 4096);
    // The oscillator gets copies that record their own release under a tag, 1 for the sawtooth and
    // 2 for the square. The originals stay here, so the square can still be read for the expected
    // value.
    auto osc = std::make_shared<OscTable::Audio>(OscTable::Parameters{
        .table = probedCopy(*saw, deaths, 1), .freq = 220.0, .interpolation = TableInterpolation::cubic});
    engine.start();
    engine.add(std::make_shared<GeneratorWriter>(osc));
    rig.driver->setGuardRenderThread(true);
    std::vector<float> out;
    // Renders one block and appends the first bus, so block b starts at sample b * 512 of out.
    auto step = [&] {
        rig.driver->step(1);
        const std::vector<float> block = rig.bus(0);
        out.insert(out.end(), block.begin(), block.end());
    };
    AllocationGuard guard;
    // Lasts until the end of the test, because step() grows out on this thread. The render thread
    // is guarded separately through the driver.
    AllocationGuard::Pause mainThread;
    for (int b = 0; b <= 20; ++b) step();
    // Taken before the swap. Blocks 0 to 20 are finished, so this is the position at which block
    // 21 has to begin.
    const double phaseLeft = osc->phase();
    ASSERT_TRUE(osc->swapTable(probedCopy(*square, deaths, 2), engine));
    for (int b = 21; b < 60; ++b) step();
    rig.driver->setGuardRenderThread(false);

    const double binHz = rate / 4096;
    // The first window ends exactly where block 21 begins and the second starts there, so each one
    // contains a single waveform.
    const auto before = blackmanHarrisPowerSpectrum(std::span<const float>(out), 21 * 512 - 4096, 4096);
    const auto after = blackmanHarrisPowerSpectrum(std::span<const float>(out), 21 * 512, 4096);
    // A sawtooth's second harmonic has half the level of its first, which is -6.02 dB. A square
    // has no even harmonics, so after the swap 440 Hz should almost vanish.
    EXPECT_NEAR(lineLevelDb(before, binHz, 440.0, 4) - lineLevelDb(before, binHz, 220.0, 4), -6.02, 1.0);
    EXPECT_LT(lineLevelDb(after, binHz, 440.0, 4) - lineLevelDb(after, binHz, 220.0, 4), -60.0);
    // Reading the square at the saved phase shows that the swap neither restarts the cycle nor
    // skips a sample.
    const double expectedFirst = table_reading::readTable(TableInterpolation::cubic, square->data(), 4096, phaseLeft);
    EXPECT_FLOAT_EQ(out[21 * 512], static_cast<float>(expectedFirst));

    EXPECT_EQ(deaths->count(), 0u) << "the sawtooth waits in the kill queue for the drain";
    const std::thread::id renderThread = rig.driver->renderThreadId();
    // The test moves the clock itself, so the drain falls due at a known point. Syncing with an
    // empty task then waits for the free worker before the count is read.
    rig.main.clock().advance(std::chrono::milliseconds(5));
    engine.freeWorker().sync([] {});
    ASSERT_EQ(deaths->count(), 1u);
    EXPECT_EQ(deaths->deaths()[0].tag, 1);
    // Checks where the release happened as well as that it did: freeing on the render thread could
    // hold up the sound.
    EXPECT_STREQ(deaths->deaths()[0].threadName, "brellin.free");
    EXPECT_NE(deaths->deaths()[0].thread, renderThread);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
