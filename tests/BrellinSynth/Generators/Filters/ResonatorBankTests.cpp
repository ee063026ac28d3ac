/*
 * Pins down ResonatorBank and Klank by rendering them through a test harness and comparing the
 * output, mostly bit for bit, with that of a second generator set up to mean the same. Small
 * builders make the partials buffer, the generators and a click train, and every test goes through
 * them. The two classes read the same three channels in different orders, which the tests state in
 * the numbers they pass. Later tests swap buffers on a running generator, where a swap is queued
 * by setBuffer and taken up by the next render, so the order of the two calls matters.
 */
#include "BrellinSynth/Generators/Filters/Klank.h"
#include "BrellinSynth/Generators/Filters/ResonatorBank.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SpectrumPeaks.h"
#include "tests/support/TestSignals.h"
#include "tests/support/GeneratorChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double rate = 48000.0;

// One frame per resonator, three channels per frame. Channel 0 is the frequency in Hz.
// ResonatorBank then reads decay and amplitude, while Klank reads amplitude and decay, so {440, 1,
// 0.5} for a bank and {440, 0.5, 1} for a Klank are the same resonator: 440 Hz, one second,
// amplitude 0.5.
std::shared_ptr<BrellinBuffer> partialsBuffer(const std::vector<std::array<double, 3>>& frames) {
    auto buffer = std::make_shared<BrellinBuffer>(static_cast<std::int64_t>(frames.size()), 3);
    for (std::size_t j = 0; j < frames.size(); ++j)
        for (int c = 0; c < 3; ++c) buffer->setValue(frames[j][static_cast<std::size_t>(c)], static_cast<std::int64_t>(j), c);
    return buffer;
}

std::shared_ptr<ResonatorBank::Audio> bank(ValidGeneratorInput input, std::shared_ptr<BrellinBuffer> buffer,
                                           ValidGeneratorInput add = 0.0) {
    return std::make_shared<ResonatorBank::Audio>(
        ResonatorBank::Parameters{.input = std::move(input), .buffer = std::move(buffer), .add = std::move(add)});
}
std::shared_ptr<Klank::Audio> klank(ValidGeneratorInput input, std::shared_ptr<BrellinBuffer> buffer,
                                    ValidGeneratorInput freqScale = 1.0, ValidGeneratorInput freqOffset = 0.0,
                                    ValidGeneratorInput decayScale = 1.0) {
    return std::make_shared<Klank::Audio>(Klank::Parameters{.input = std::move(input),
                                                            .buffer = std::move(buffer),
                                                            .freqScale = std::move(freqScale),
                                                            .freqOffset = std::move(freqOffset),
                                                            .decayScale = std::move(decayScale)});
}

// A period of 700 samples does not divide the 512-sample block, so clicks land at different places
// in successive blocks: samples 0, 700 and 1400 fall at offsets 0, 188 and 376.
std::shared_ptr<TestSource> clicks() {
    auto s = std::make_shared<TestSource>(1, [](int, std::int64_t n) { return n % 700 == 0 ? 1.0 : 0.0; });
    // With running set, n counts on from block to block instead of starting again at 0 in each
    // one.
    s->running = true;
    return s;
}

FUZZMOOR_CONFORMANCE_ROW(ResonatorBankAudio) {
    ConformanceRow row;
    row.name = "ResonatorBank.Audio";
    row.make = [](GeneratorHarness&) { return bank(clicks(), partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.25}})); };
    return row;
}
// The middle and last values are exchanged against the bank's row above, and the frequency scale
// of 1.5 puts the resonators at 660 and 990 Hz.
FUZZMOOR_CONFORMANCE_ROW(KlankAudio) {
    ConformanceRow row;
    row.name = "Klank.Audio";
    row.make = [](GeneratorHarness&) { return klank(clicks(), partialsBuffer({{440, 0.5, 1}, {660, 0.25, 0.5}}), 1.5); };
    return row;
}

TEST(ResonatorBankTest, RingsAtEachFrequencyAndKlankReadsItsOwnOrderToTheSameBits) {
    const std::vector<double> b = renderBlocks(bank(TestSource::impulse(), partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.25}})), 225);
    // Measuring starts half a second in, when only the ringing is left of the impulse. The two
    // search bands meet at 550 Hz, so the stronger 440 Hz partial cannot be taken for the 660 Hz
    // one.
    EXPECT_NEAR(dominantFrequency(b, {.start = 24000, .lowest = 300, .highest = 550}), 440.0, 0.5);
    EXPECT_NEAR(dominantFrequency(b, {.start = 24000, .lowest = 550, .highest = 800}), 660.0, 0.5);
    const std::vector<double> k = renderBlocks(klank(TestSource::impulse(), partialsBuffer({{440, 0.5, 1}, {660, 0.25, 0.5}})), 225);
    ASSERT_EQ(b.size(), k.size());
    // memcmp compares the bit patterns, which is stricter than ==: it tells 0.0 from -0.0.
    for (std::size_t n = 0; n < b.size(); ++n) ASSERT_EQ(std::memcmp(&b[n], &k[n], sizeof(double)), 0) << n;
}

TEST(ResonatorBankTest, ResonatorOfAmplitudeZeroContributesNothing) {
    // The zero is in the third channel, the bank's amplitude. The 660 Hz resonator still has a
    // decay of 0.5 s, so it is the amplitude alone that keeps it out of the sum.
    EXPECT_EQ(renderBlocks(bank(clicks(), partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.0}})), 4),
              renderBlocks(bank(clicks(), partialsBuffer({{440, 1, 0.5}})), 4));
}

TEST(KlankTest, ScalesMoveEveryResonator) {
    // 100 Hz x 2 + 10 = 210 Hz; decay 0.25 s x 4 = 1 s.
    EXPECT_EQ(renderBlocks(klank(clicks(), partialsBuffer({{100, 0.5, 0.25}}), 2.0, 10.0, 4.0), 3),
              renderBlocks(klank(clicks(), partialsBuffer({{210, 0.5, 1.0}})), 3));
    // Below 0.1 Hz the frequency is raised to it.
    EXPECT_EQ(renderBlocks(klank(clicks(), partialsBuffer({{100, 0.5, 0.25}}), 0.0, -5.0), 3),
              renderBlocks(klank(clicks(), partialsBuffer({{0.1, 0.5, 0.25}})), 3));
    // A generator scale counts with the last sample of its block.
    auto scale = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i == 511 ? 2.0 : 7.0; });
    // The source is not running, so its index restarts with each block and sample 511 is the last
    // of all three. Reading any other sample would give a scale of 7, hence 700 Hz instead of 200
    // Hz.
    EXPECT_EQ(renderBlocks(klank(clicks(), partialsBuffer({{100, 0.5, 0.25}}), scale), 3),
              renderBlocks(klank(clicks(), partialsBuffer({{100, 0.5, 0.25}}), 2.0), 3));
}

TEST(ResonatorBankTest, SwapsRetuneWithoutLosingTheRingingAndNoneSilences) {
    const auto partials = partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.25}});
    GeneratorHarness h;
    auto swapped = bank(clicks(), partials, 0.25);
    // The reference never gets a swap. It has its own click source and buffer, so nothing done to
    // the other bank can reach it.
    auto steady = bank(clicks(), partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.25}}), 0.25);
    renderBlocks(h, swapped, 2);
    renderBlocks(h, steady, 2);
    // The same values again: the states carry on as if nothing happened.
    EXPECT_TRUE(swapped->setBuffer(partialsBuffer({{440, 1, 0.5}, {660, 0.5, 0.25}}), h.engine()));
    // The list of roots and the segments are built before the guard starts, so that their own
    // allocations do not count.
    const std::vector<std::shared_ptr<Generator>> roots{swapped, steady};
    const auto segments = GeneratorHarness::splitBlock(512);
    {
        AllocationGuard guard;
        // The queued buffer is taken up in this pull, inside the guard. Both banks are pulled so
        // that they stay at the same sample for the comparison that follows.
        h.pullRoots(roots, segments);
    }
    EXPECT_EQ(renderBlocks(h, swapped, 2), renderBlocks(h, steady, 2));

    // A null buffer is accepted here as a way to silence a bank that already exists, unlike in the
    // Klank constructor, where it ends the program.
    EXPECT_TRUE(swapped->setBuffer(nullptr, h.engine()));
    const std::vector<double> silent = renderBlocks(h, swapped, 1);
    EXPECT_EQ(silent, std::vector<double>(512, 0.25)) << "zeros plus the add";
}

TEST(ResonatorBankTest, NinthSwapBeforeARenderIsRefusedAndReported) {
    GeneratorHarness h;
    auto k = klank(clicks(), partialsBuffer({{440, 0.5, 1}}));
    EXPECT_FALSE(sawBufferSlotWarning(h));
    // Eight swaps may wait for a render. The buffer given at construction does not take one of
    // these places.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(k->setBuffer(partialsBuffer({{440.0 + i, 0.5, 1}}), h.engine())) << i;
    EXPECT_FALSE(k->setBuffer(partialsBuffer({{1000, 0.5, 1}}), h.engine()));
    EXPECT_TRUE(sawBufferSlotWarning(h));
    renderBlocks(h, k, 1);
    // One render empties the whole queue, not just one entry.
    EXPECT_EQ(k->pendingBuffers(), 0);
    EXPECT_TRUE(k->setBuffer(partialsBuffer({{1000, 0.5, 1}}), h.engine())) << "room again once taken up";
}

TEST(ResonatorBankDeathTest, BufferOfAnotherShapeStopsTheProgram) {
    // In this style the child process runs the test binary afresh instead of carrying on from a
    // bare fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(bank(clicks(), std::make_shared<BrellinBuffer>(2, 2)), "ResonatorBank: a partials buffer has 3 channels");
    EXPECT_DEATH(klank(clicks(), nullptr), "Klank: a partials buffer has 3 channels");
    // The number of frames is fixed at construction. This bank was built with one resonator, so a
    // buffer of two is refused although its channel count is right, and the message names the
    // expected 1.
    EXPECT_DEATH(
        {
            GeneratorHarness h;
            bank(clicks(), partialsBuffer({{440, 1, 0.5}}))->setBuffer(partialsBuffer({{440, 1, 0.5}, {1, 1, 1}}), h.engine());
        },
        "ResonatorBank: a partials buffer has 3 channels and exactly 1 frames");
}

TEST(ResonatorBankBlocksTest, WholeOrSplitPullsGiveTheSameBitsAndAllocateNothing) {
    std::vector<std::array<double, 3>> many;
    // Frequencies run from 200 to 1347 Hz. The other two columns are all above zero, so they serve
    // as decay and amplitude in either order, and one table does for both classes.
    for (int j = 0; j < 32; ++j) many.push_back({200.0 + 37.0 * j, 0.3 + 0.01 * j, 1.0 / (j + 1)});
    // A factory is passed rather than a generator, since each call must start from fresh filter
    // states and a fresh input.
    expectSameBitsWholeOrSplit([&] { return bank(clicks(), partialsBuffer(many)); });
    expectSameBitsWholeOrSplit([&] { return klank(clicks(), partialsBuffer(many), 1.25, -3.0, 0.5); });
    auto shortInput = clicks();
    // An input that delivers less than a full block takes the pull through the handling of a short
    // input too.
    shortInput->returnsAtMost = 100;
    expectPullsAllocateNothing({bank(shortInput, partialsBuffer(many)), klank(shortInput, partialsBuffer(many), 1.1, 3.0)});
}

}  // namespace
}  // namespace fuzzmoor::test
