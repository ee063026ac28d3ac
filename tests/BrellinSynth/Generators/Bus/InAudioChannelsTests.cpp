/*
 * Checks the bundle that reads consecutive audio buses through one single-channel reader per bus.
 * The tests write a pattern into the engine's buses in which each sample tells its bus and frame,
 * pull the bundle through the harness, and compare exactly with the same pattern computed again.
 * The buses must be marked before the pull, because the readers take what is there when they
 * compute. Widths of zero, bus numbers that overflow and refused arguments are covered at the end.
 */
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"
#include "BrellinSynth/Generators/Bus/In.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Bus b holds b + j / 1024 at frame j, exact in single precision.
void markBus(GeneratorHarness& h, int b) {
    // The view refers to the engine's own samples, so assigning through it changes the bus.
    auto bus = h.audioBus(b);
    for (std::size_t j = 0; j < bus.size(); ++j) bus[j] = static_cast<float>(b) + static_cast<float>(j) / 1024.0f;
}
// The sum is formed in single precision as in markBus and widened afterwards, so exact comparison
// works: marked(3, 200) is 3.1953125.
double marked(int bus, int frame) { return static_cast<double>(static_cast<float>(bus) + static_cast<float>(frame) / 1024.0f); }

// Bus 5 is marked although the bundle covers only 3 and 4, so a reader that is one bus too high
// gives a wrong value and not silence. In the second segment output sample j is bus frame 200 + j.
TEST(InAudioChannelsTest, EachChannelReadsItsOwnConsecutiveBus) {
    GeneratorHarness h;
    for (int b : {3, 4, 5}) markBus(h, b);
    auto bundle = In::audioChannels(3, 2);
    ASSERT_EQ(bundle->size(), 2u);
    EXPECT_EQ(bundle->outputChannelCount(), 2);
    EXPECT_EQ(bundle->rate(), ProcessingRate::audio);
    EXPECT_TRUE(bundle->mulAdd().isIdentity());
    for (std::size_t n = 0; n < 2; ++n) {
        auto* reader = dynamic_cast<In::Audio*>(bundle->generators()[n].get());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->bus(), 3 + static_cast<std::int64_t>(n));
        EXPECT_EQ(reader->outputChannelCount(), 1);
    }
    for (const auto& segment : GeneratorHarness::splitBlock(512, {200})) {
        const auto pulled = h.pull(bundle, segment);
        ASSERT_EQ(pulled.channelCount(), 2);
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < segment.length; ++j)
                ASSERT_EQ(pulled.channel(c)[j], marked(3 + c, segment.busOffset + j)) << "channel " << c;
    }
}

TEST(InAudioChannelsTest, BusReferenceGivesItsWidthAndAPlainIndexOneChannel) {
    GeneratorHarness h;
    for (int b : {7, 8, 9}) markBus(h, b);
    auto wide = In::audioChannels(ValidBus(AudioBus{7, 3}));
    ASSERT_EQ(wide->outputChannelCount(), 3);
    const auto pulled = h.pull(wide, {.busOffset = 10, .length = 4});
    // Channel 2 is bus 7 + 2 = 9, and sample 3 is frame 10 + 3 = 13.
    EXPECT_EQ(pulled.channel(2)[3], marked(9, 13));

    EXPECT_EQ(In::audioChannels(ValidBus(std::int64_t{7}))->outputChannelCount(), 1);
}

// Zero is a valid width for a bundle and yields no channels, whereas a single reader needs at
// least one. For the other edge, the second channel's bus would be the 64-bit maximum plus 1,
// which cannot be represented, yet both channels must be silent.
TEST(InAudioChannelsTest, ZeroCountIsAnEmptyBundleAndOverflowingBusesAreSilence) {
    GeneratorHarness h;
    auto empty = In::audioChannels(3, 0);
    EXPECT_EQ(empty->outputChannelCount(), 0);
    EXPECT_EQ(h.pull(empty, {.busOffset = 0, .length = 64}).channelCount(), 0);

    // Buses near the 64-bit limit lie outside every engine.
    auto edge = In::audioChannels(std::numeric_limits<std::int64_t>::max(), 2);
    const auto pulled = h.pull(edge, {.busOffset = 0, .length = 8});
    ASSERT_EQ(pulled.channelCount(), 2);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(pulled.channel(c), std::vector<double>(8, 0.0));
}

// A ValidBus can hold either kind of bus, so audioChannels itself has to turn the control bus
// away.
TEST(InAudioChannelsDeathTest, NegativeCountsAndControlBusesAreRefused) {
    EXPECT_DEATH((void)In::audioChannels(3, -1), "negative channel count");
    EXPECT_DEATH((void)In::audioChannels(ValidBus(ControlBus{3, 2})), "not a control bus");
}

}  // namespace
}  // namespace fuzzmoor::test
