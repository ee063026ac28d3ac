// An input file fed into an offline render: its channels against the
// engine's inputs, conversion to the engine's rate with nothing lost at the
// end, silence after it, the start offset, and the refusals made in setup.
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double pi = std::numbers::pi;

/// Least-squares fit of a sine of `frequency` over channel `channel`, frames
/// [begin, end): its amplitude and the RMS of what the fit leaves.
struct SineFit {
    double amplitude;
    double residual;
};

SineFit fitSine(const SoundFileContents& file, int channel, std::int64_t begin, std::int64_t end, double frequency) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (std::int64_t n = begin; n < end; ++n) {
        const double phase = 2 * pi * frequency * static_cast<double>(n) / file.info.sampleRate;
        const double s = std::sin(phase), c = std::cos(phase), y = file.at(n, channel);
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double error = 0;
    for (std::int64_t n = begin; n < end; ++n) {
        const double phase = 2 * pi * frequency * static_cast<double>(n) / file.info.sampleRate;
        const double e = file.at(n, channel) - (a * std::sin(phase) + b * std::cos(phase));
        error += e * e;
    }
    return {std::hypot(a, b), std::sqrt(error / static_cast<double>(end - begin))};
}

double peak(const SoundFileContents& file, int channel, std::int64_t begin, std::int64_t end) {
    double worst = 0;
    for (std::int64_t n = begin; n < end; ++n) worst = std::max(worst, std::fabs(double{file.at(n, channel)}));
    return worst;
}

/// An engine at 48 kHz with two inputs copied to its two outputs.
NRTRig copyingRig(std::unique_ptr<NRTDriver> driver) {
    return NRTRig(std::move(driver), {.sampleRate = 48000.0, .blockSize = 512, .outputs = 2, .inputs = 2});
}

void patchInputsToOutputs(SynthesisEngine& engine) {
    engine.add(std::make_shared<BusCopier>(2, 0, 1, 1.0f));
    engine.add(std::make_shared<BusCopier>(3, 1, 1, 1.0f));
}

TEST(NRTDriverInputTest, AShortInputAtAnotherRateArrivesConvertedThenSilence) {
    TempFolder folder;
    // One second of a 1 kHz sine at half scale, mono, at 44.1 kHz.
    writeMonoFile(folder / "in.wav", 44100.0, 44100,
                  [](std::int64_t n) { return 0.5f * static_cast<float>(std::sin(2 * pi * 1000.0 * n / 44100.0)); });
    NRTRig rig = copyingRig(
        std::make_unique<NRTDriver>(folder / "out.caf", 2.0, AudioFileFormat::cafFloat32, folder / "in.wav"));
    patchInputsToOutputs(*rig.engine);

    rig.engine->start();

    EXPECT_EQ(rig.driver->inputChannelCount(), 1);
    EXPECT_EQ(rig.driver->inputArrays().size(), 1u) << "one array for the file's one channel";
    const SoundFileContents out = readSoundFile(folder / "out.caf");
    ASSERT_EQ(out.status, 0);
    ASSERT_EQ(out.info.frames, 96256);  // 2 s rounded up to 188 blocks

    // At the engine's rate the tone is still 1 kHz at half scale: unconverted
    // samples would play it at 1088 Hz and leave a large residual.
    const SineFit body = fitSine(out, 0, 2400, 45600, 1000.0);
    EXPECT_NEAR(body.amplitude, 0.5, 0.005);
    EXPECT_LT(body.residual, 2e-3);
    // The converter's tail was flushed: the last milliseconds of the file are there.
    const SineFit tail = fitSine(out, 0, 47520, 47952, 1000.0);
    EXPECT_NEAR(tail.amplitude, 0.5, 0.02);
    EXPECT_LT(tail.residual, 0.02);
    // Then silence for the rest of the render, and nothing ever on the
    // input the file does not feed.
    EXPECT_LT(peak(out, 0, 48100, out.info.frames), 1e-3);
    EXPECT_LT(peak(out, 0, 49000, out.info.frames), 1e-6);
    EXPECT_EQ(peak(out, 1, 0, out.info.frames), 0.0);
}

/// A file at the engine's rate whose sample n is n / 48000: a frame's value
/// tells where in the file it came from.
void writeClockFile(const std::filesystem::path& path, double rate) {
    writeMonoFile(path, rate, static_cast<std::int64_t>(rate),
                  [rate](std::int64_t n) { return static_cast<float>(static_cast<double>(n) / rate); });
}

TEST(NRTDriverInputTest, TheStartOffsetSkipsIntoTheFile) {
    struct Case {
        const char* name;
        double offset;
        double stored;
        float firstSample;
    };
    const Case cases[] = {
        {"half a second", 0.5, 0.5, 0.5f},
        {"negative: no seek", -3.0, 0.0, 0.0f},
        {"NaN: no seek", std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0f},
    };
    TempFolder folder;
    writeClockFile(folder / "clock.wav", 48000.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NRTRig rig = copyingRig(std::make_unique<NRTDriver>(folder / "out.wav", 1.0, AudioFileFormat::wavFloat32,
                                                            folder / "clock.wav", c.offset));
        EXPECT_EQ(rig.driver->inputStartOffset(), c.stored);
        patchInputsToOutputs(*rig.engine);
        rig.engine->start();

        const SoundFileContents out = readSoundFile(folder / "out.wav");
        ASSERT_EQ(out.status, 0);
        const auto skipped = static_cast<std::int64_t>(c.firstSample * 48000.0f);
        for (std::int64_t n = 0; n < out.info.frames; ++n) {
            const std::int64_t source = skipped + n;
            const float expected = source < 48000 ? static_cast<float>(static_cast<double>(source) / 48000.0) : 0.0f;
            ASSERT_EQ(out.at(n, 0), expected) << "frame " << n;
        }
    }
}

TEST(NRTDriverInputTest, TheStartOffsetCountsEngineTimeWhenTheFileIsConverted) {
    TempFolder folder;
    writeClockFile(folder / "clock.wav", 44100.0);
    NRTRig rig = copyingRig(std::make_unique<NRTDriver>(folder / "out.wav", 0.25, AudioFileFormat::wavFloat32,
                                                        folder / "clock.wav", 0.5));
    patchInputsToOutputs(*rig.engine);
    rig.engine->start();

    const SoundFileContents out = readSoundFile(folder / "out.wav");
    ASSERT_EQ(out.status, 0);
    // Away from the converter's start-up: 0.1 s into the render is 0.6 s into the file.
    EXPECT_NEAR(out.at(4800, 0), 0.6, 1e-3);
    EXPECT_NEAR(out.at(9600, 0), 0.7, 1e-3);
}

TEST(NRTDriverInputTest, InputProblemsAreRefusedInSetupBeforeAnyOutputExists) {
    TempFolder folder;
    writeClockFile(folder / "clock.wav", 48000.0);
    struct Case {
        const char* name;
        std::filesystem::path input;
        double offset;
        NRTDriverError::Kind kind;
    };
    const Case cases[] = {
        {"missing file", folder / "nothing.wav", 0.0, NRTDriverError::Kind::cannotOpenInputFile},
        {"not audio", folder / "text.wav", 0.0, NRTDriverError::Kind::cannotOpenInputFile},
        {"offset past the end", folder / "clock.wav", 5.0, NRTDriverError::Kind::cannotSeekInputFile},
        {"offset past 64 bits", folder / "clock.wav", 1e300, NRTDriverError::Kind::cannotSeekInputFile},
    };
    { std::ofstream(folder / "text.wav") << "not a sound file"; }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NRTRig rig = copyingRig(std::make_unique<NRTDriver>(folder / "out.wav", 1.0, AudioFileFormat::wavFloat32,
                                                            c.input, c.offset));
        try {
            rig.engine->start();
            ADD_FAILURE() << "started";
        } catch (const NRTDriverError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.what();
            EXPECT_NE(error.status(), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out.wav"));
    }
}

TEST(NRTDriverInputTest, AnEngineWithoutInputsTakesNoChannelsFromTheFile) {
    TempFolder folder;
    writeClockFile(folder / "clock.wav", 48000.0);
    NRTRig rig(std::make_unique<NRTDriver>(folder / "out.wav", 0.1, AudioFileFormat::wavFloat32, folder / "clock.wav"),
               {.sampleRate = 48000.0, .blockSize = 512, .outputs = 1, .inputs = 0});
    rig.engine->start();
    EXPECT_EQ(rig.driver->inputChannelCount(), 0);
    EXPECT_TRUE(rig.driver->inputArrays().empty());
}

}  // namespace
}  // namespace fuzzmoor::test
