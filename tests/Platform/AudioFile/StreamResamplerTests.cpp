#include "Platform/AudioFile/StreamResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

using platform::StreamResampler;

namespace fuzzmoor::test {
namespace {

// Interleaved frames of a sine on channel 0 and its negation on channel 1.
std::vector<float> sineFrames(double frequency, double rate, std::int64_t frames, int channels) {
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t f = 0; f < frames; ++f) {
        const float value = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * f / rate));
        for (int c = 0; c < channels; ++c) samples[static_cast<std::size_t>(f * channels + c)] = c % 2 ? -value : value;
    }
    return samples;
}

// Runs the whole input through a resampler in pieces of the sizes given in
// turn, with an output window of `outputWindow` frames per call, then flushes.
// Returns every frame produced.
std::vector<float> convert(StreamResampler& resampler, const std::vector<float>& input,
                           const std::vector<std::int64_t>& pieceSizes, std::int64_t outputWindow) {
    const int channels = resampler.channels();
    const std::int64_t inputFrames = static_cast<std::int64_t>(input.size()) / channels;
    std::vector<float> output;
    std::vector<float> window(static_cast<std::size_t>(outputWindow * channels));
    std::int64_t at = 0;
    std::size_t piece = 0;
    while (at < inputFrames) {
        const std::int64_t wanted = std::min(pieceSizes[piece++ % pieceSizes.size()], inputFrames - at);
        std::int64_t offered = wanted;
        // Offer the piece until the converter has taken all of it.
        while (offered > 0) {
            const auto result = resampler.process(input.data() + (at * channels), offered, window.data(), outputWindow);
            EXPECT_EQ(result.status, 0);
            output.insert(output.end(), window.begin(), window.begin() + result.outputFramesWritten * channels);
            at += result.inputFramesUsed;
            offered -= result.inputFramesUsed;
        }
    }
    resampler.endOfInput();
    for (int guard = 0; guard < 100000; ++guard) {
        const auto result = resampler.process(nullptr, 0, window.data(), outputWindow);
        EXPECT_EQ(result.status, 0);
        if (result.outputFramesWritten == 0) break;
        output.insert(output.end(), window.begin(), window.begin() + result.outputFramesWritten * channels);
    }
    return output;
}

// Magnitude of one frequency over a stretch of channel 0, scaled so that a
// sine of amplitude a reads a.
double toneLevel(const std::vector<float>& samples, int channels, std::int64_t from, std::int64_t to,
                 double frequency, double rate) {
    double re = 0;
    double im = 0;
    for (std::int64_t f = from; f < to; ++f) {
        const double phase = 2 * std::numbers::pi * frequency * f / rate;
        re += samples[static_cast<std::size_t>(f * channels)] * std::cos(phase);
        im += samples[static_cast<std::size_t>(f * channels)] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(to - from);
}

}  // namespace

TEST(StreamResamplerTest, SineKeepsItsFrequencyAndFlushingDeliversTheTail) {
    struct Case {
        double inputRate;
        double outputRate;
    };
    for (const Case c : {Case{44100, 48000}, Case{48000, 44100}, Case{96000, 48000}}) {
        SCOPED_TRACE(c.inputRate);
        StreamResampler resampler(c.inputRate, c.outputRate, 1);
        const auto input = sineFrames(1000, c.inputRate, static_cast<std::int64_t>(c.inputRate), 1);
        const auto output = convert(resampler, input, {512}, 4096);

        // One second in gives one second out: the converter's delay is
        // flushed out at the end rather than lost.
        const auto produced = static_cast<std::int64_t>(output.size());
        EXPECT_NEAR(static_cast<double>(produced), c.outputRate, 2.0);

        // The tone sits at 1000 Hz on the output's clock, not at the
        // frequency the same samples would have played at unconverted.
        const auto from = static_cast<std::int64_t>(c.outputRate * 0.1);
        const auto to = static_cast<std::int64_t>(c.outputRate * 0.9);
        EXPECT_NEAR(toneLevel(output, 1, from, to, 1000, c.outputRate), 0.5, 0.01);
        const double unconverted = 1000 * c.inputRate / c.outputRate;
        EXPECT_LT(toneLevel(output, 1, from, to, unconverted, c.outputRate), 0.02);

        // The last frames carry the sine too: the tail came out.
        double tailPeak = 0;
        for (auto i = produced - static_cast<std::int64_t>(c.outputRate / 500); i < produced - 20; ++i)
            tailPeak = std::max(tailPeak, std::fabs(static_cast<double>(output[static_cast<std::size_t>(i)])));
        EXPECT_GT(tailPeak, 0.4);
    }
}

TEST(StreamResamplerTest, ManySmallCallsLoseNoFramesAndKeepChannelsApart) {
    const auto input = sineFrames(440, 44100, 20000, 2);
    StreamResampler whole(44100, 48000, 2);
    const auto reference = convert(whole, input, {20000}, 40000);

    StreamResampler pieces(44100, 48000, 2);
    EXPECT_EQ(pieces.channels(), 2);
    const auto pieced = convert(pieces, input, {1, 7, 3, 64, 2, 13}, 5);

    ASSERT_EQ(pieced.size(), reference.size());
    float worst = 0;
    for (std::size_t i = 0; i < pieced.size(); ++i) worst = std::max(worst, std::fabs(pieced[i] - reference[i]));
    EXPECT_LT(worst, 1e-5f);
    for (std::size_t i = 0; i + 1 < pieced.size(); i += 2) ASSERT_NEAR(pieced[i], -pieced[i + 1], 1e-6f) << i;
}

TEST(StreamResamplerTest, EmptyCallsBeforeTheEndDoNotFlush) {
    StreamResampler resampler(44100, 48000, 1);
    const auto input = sineFrames(1000, 44100, 4410, 1);
    std::vector<float> window(8192);
    std::int64_t produced = 0;
    std::int64_t at = 0;
    while (at < 4410) {
        const auto result = resampler.process(input.data() + at, 4410 - at, window.data(), 8192);
        at += result.inputFramesUsed;
        produced += result.outputFramesWritten;
    }
    // Asking with no input is not the end: the converter keeps its delay line.
    for (int i = 0; i < 4; ++i) produced += resampler.process(nullptr, 0, window.data(), 8192).outputFramesWritten;
    EXPECT_LT(produced, 4800 - 10);

    resampler.endOfInput();
    for (std::int64_t got; (got = resampler.process(nullptr, 0, window.data(), 8192).outputFramesWritten) > 0;)
        produced += got;
    EXPECT_NEAR(static_cast<double>(produced), 4800, 2);
}

}  // namespace fuzzmoor::test
