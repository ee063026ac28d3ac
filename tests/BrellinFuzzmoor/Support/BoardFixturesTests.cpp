// The signal files the board tests play: the plucked-string render, through
// nothing or through a pedal, and the sine writer, each read back by its bytes.
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"

#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// The EXPECTs report a wrong format without stopping the caller, so each test asserts the vector's
// size before indexing it. With one channel, samples and frames count the same, which the last
// check relies on.
std::vector<float> readMonoFloatFile(const std::filesystem::path& path, double sampleRate) {
    WavFileReader reader(path);
    EXPECT_EQ(reader.channels(), 1);
    EXPECT_EQ(reader.sampleRate(), sampleRate);
    EXPECT_EQ(reader.encoding(), WavEncoding::float32);
    std::vector<float> samples = reader.read(reader.frameCount());
    EXPECT_EQ(static_cast<std::int64_t>(samples.size()), reader.frameCount());
    return samples;
}

// 140 blocks of 512 make 71,680 frames, so 72,100 needs a 141st block, which ends at 72,192; the
// last 92 frames have to be trimmed.
constexpr std::int64_t frames = 72'100;  // not a whole number of blocks

PluckedStringRender loopAlone() {
    PluckedStringRender render;
    render.frames = frames;
    return render;
}

// The pedal reads the loop's bus and writes a newly allocated one, and returning `out` is what
// puts its output in the file instead of the bare loop. Adding it at the tail makes it run after
// the loop has written its bus.
template <class Kind>
PluckedStringRender throughPedal() {
    return {.frames = frames, .chain = [](const std::shared_ptr<SynthesisEngine>& engine, int loopBus) {
                const int out = static_cast<int>(engine->busAllocator().allocateAudioBus(1).index);
                engine->add(std::make_shared<Kind>(loopBus, out), NodePosition::tail(engine->mainGroup()));
                return out;
            }};
}

TEST(BoardFixturesTest, PluckedStringHoldsTheFramesAskedForAndAPluckInEveryThirdOfASecond) {
    struct Case {
        const char* name;
        PluckedStringRender render;
        float factor;  // against the loop alone
    };
    // The loop alone has to come first: its samples become the reference the two pedal cases are
    // compared with.
    const Case cases[] = {
        {"loop alone", loopAlone(), 1.0f},
        {"identity pedal", throughPedal<IdentityTestPedal>(), 1.0f},
        {"negating pedal", throughPedal<NegatingTestPedal>(), -1.0f},
    };
    std::vector<float> alone;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so the count of one entry below catches an intermediate file
        // left by this render.
        TempFolder folder;
        const std::filesystem::path path = renderPluckedString(folder, c.render);
        EXPECT_EQ(path, folder / "plucked-string.wav");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1) << "a file left beside it";

        const std::vector<float> samples = readMonoFloatFile(path, 48000.0);
        ASSERT_EQ(static_cast<std::int64_t>(samples.size()), frames) << "not trimmed to the frames asked for";
        for (std::size_t n = 0; n < samples.size(); ++n) {
            ASSERT_TRUE(std::isfinite(samples[n])) << "sample " << n;
            ASSERT_NE(std::fpclassify(samples[n]), FP_SUBNORMAL) << "sample " << n;
        }
        // Only whole thirds are judged: 72,100 frames give four, up to frame 64,000. -40 dBFS is a
        // mean square of 0.0001, an RMS of 0.01; silence gives minus infinity and fails too.
        for (std::size_t third = 0; (third + 1) * 16'000 <= samples.size(); ++third) {
            double energy = 0.0;
            for (std::size_t n = third * 16'000; n < (third + 1) * 16'000; ++n) energy += double(samples[n]) * samples[n];
            EXPECT_GT(10.0 * std::log10(energy / 16'000.0), -40.0) << "third " << third;
        }

        if (alone.empty()) {
            alone = samples;
            continue;
        }
        // The chain is in the path: the pedal's output is what the file holds.
        for (std::size_t n = 0; n < samples.size(); ++n)
            ASSERT_NEAR(samples[n], c.factor * alone[n], 1e-6) << "sample " << n;
    }
}

TEST(BoardFixturesTest, SineWavHoldsTheSineAtItsLevelSampleForSample) {
    const SineWav sines[] = {
        {.frequency = 441.0, .level = 0.5, .frames = 4'801, .sampleRate = 48'000.0},
        {.frequency = 1'000.0, .level = 0.125, .frames = 2'205, .sampleRate = 44'100.0},
    };
    for (const SineWav& sine : sines) {
        SCOPED_TRACE(std::to_string(sine.frequency) + " Hz");
        TempFolder folder;
        writeSineWav(folder / "sine.wav", sine);
        const std::vector<float> samples = readMonoFloatFile(folder / "sine.wav", sine.sampleRate);
        ASSERT_EQ(static_cast<std::int64_t>(samples.size()), sine.frames);
        float peak = 0.0f;
        for (std::size_t n = 0; n < samples.size(); ++n) {
            // Evaluated in double and narrowed once, because the comparison is exact equality:
            // regrouping the products here or in the writer could change a sample's last bit.
            const double expected =
                sine.level * std::sin(2.0 * std::numbers::pi * sine.frequency * double(n) / sine.sampleRate);
            ASSERT_EQ(samples[n], static_cast<float>(expected)) << "sample " << n;
            peak = std::max(peak, std::abs(samples[n]));
        }
        // 441 Hz at 48 kHz moves 0.058 radians a frame, so some sample lies within 0.029 of a
        // crest, where the sine is still above 0.9995 of its level.
        EXPECT_NEAR(peak, sine.level, 1e-3 * sine.level);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
