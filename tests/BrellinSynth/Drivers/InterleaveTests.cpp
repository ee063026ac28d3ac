// Interleaving fills the whole block, zero-padding short or missing channels;
// deinterleaving writes only what both sides have.
#include "BrellinSynth/Drivers/Interleave.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr float untouched = 99.0f;

TEST(InterleaveTest, FillsEveryFrameOfEveryChannelAndNothingBeyond) {
    // Channel 0 longer than the frame count, channel 1 short, channel 2 missing.
    const std::vector<std::vector<float>> channels{{1, 2, 3, 4, 5}, {10, 20}};
    std::vector<float> block(3 * 4 + 2, untouched);

    brellinInterleave(channels, block, 4, 3);

    EXPECT_EQ(block, (std::vector<float>{1, 10, 0, 2, 20, 0, 3, 0, 0, 4, 0, 0, untouched, untouched}));
}

TEST(InterleaveTest, EmptyCountsWriteNothing) {
    std::vector<float> block(4, untouched);
    brellinInterleave(std::vector<std::vector<float>>{{1, 2}}, block, 0, 2);
    brellinInterleave(std::vector<std::vector<float>>{{1, 2}}, block, 2, 0);
    std::vector<std::vector<float>> arrays{{untouched}};
    brellinDeinterleave(block, arrays, 0, 1);
    brellinDeinterleave(block, arrays, 1, 0);
    EXPECT_EQ(block, std::vector<float>(4, untouched));
    EXPECT_EQ(arrays, (std::vector<std::vector<float>>{{untouched}}));
}

TEST(DeinterleaveTest, WritesOnlyWhatBothSidesHave) {
    const std::vector<float> block{1, 10, 100, 2, 20, 200, 3, 30, 300};  // 3 frames of 3 channels

    // Fewer arrays than channels, one of them short, one longer than the frames.
    std::vector<std::vector<float>> two{{untouched, untouched, untouched, untouched}, {untouched, untouched}};
    brellinDeinterleave(block, two, 3, 3);
    EXPECT_EQ(two, (std::vector<std::vector<float>>{{1, 2, 3, untouched}, {10, 20}}));

    // More arrays than channels: the extra ones are left alone.
    const std::vector<float> stereo{1, 10, 2, 20};
    std::vector<std::vector<float>> three(3, std::vector<float>(2, untouched));
    brellinDeinterleave(stereo, three, 2, 2);
    EXPECT_EQ(three, (std::vector<std::vector<float>>{{1, 2}, {10, 20}, {untouched, untouched}}));
}

TEST(DeinterleaveTest, SpanFormsMatchAndRoundTrip) {
    std::vector<float> left{0.5f, -0.25f, 0.125f}, right{-1.0f, 1.0f, 0.0f};
    const std::vector<std::span<const float>> in{left, right};
    std::vector<float> block(6);
    brellinInterleave(std::span<const std::span<const float>>(in), block, 3, 2);

    std::vector<float> backLeft(3), backRight(3);
    const std::vector<std::span<float>> out{backLeft, backRight};
    brellinDeinterleave(block, std::span<const std::span<float>>(out), 3, 2);
    EXPECT_EQ(backLeft, left);
    EXPECT_EQ(backRight, right);
}

TEST(InterleaveDeathTest, RefusesNegativeCountsAndShortBlocks) {
    std::vector<float> block(4);
    std::vector<std::vector<float>> arrays{{0, 0}};
    EXPECT_DEATH(brellinInterleave(arrays, block, -1, 1), "negative");
    EXPECT_DEATH(brellinDeinterleave(block, arrays, 1, -2), "negative");
    EXPECT_DEATH(brellinInterleave(arrays, block, 3, 2), "smaller");
    EXPECT_DEATH(brellinDeinterleave(block, arrays, 5, 1), "smaller");
}

}  // namespace
}  // namespace fuzzmoor::test
