// Render jobs checked by their files: one job read by an outside tool (its
// length, rate, width and levels), and a batch rendered four at a time giving
// the very bytes of the same jobs rendered one after another.
#include "BrellinSynth/Host/EngineHost.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/BrellinSynth/Host/RenderJobSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SoxTools.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Renders jobs through EngineHost into a temporary folder and judges the files left on disk. The
// first test takes its sample format from a parameter, reads the result stream to its end and then
// has soxi and sox measure the file. The second builds the same eight jobs twice under different
// names, renders one set through the stream and the other by renderJob() in turn, and compares the
// bytes. In both, a job's build needs its frame total for the probe, so the job is filled in
// first, jobFrames() is asked, and build is set last.
struct OutsideCase {
    AudioFileFormat format;
    const char* encoding;  // soxi -e
    const char* bits;      // soxi -b
};

class JobFileReadByOutsideTool : public ::testing::TestWithParam<OutsideCase> {};

// 1 kHz and 375 Hz have whole periods of 48 and 128 samples at 48 kHz, so
// the peaks fall on samples: 0.5 is -6.02 dB, its sine's RMS -9.03 dB.
TEST_P(JobFileReadByOutsideTool, HasTheLengthRateWidthAndLevelsAskedFor) {
    const OutsideCase& c = GetParam();
    TempFolder folder;
    const auto host = EngineHost::make();
    NRTJob job{
        .outputURL = folder / "tones.wav",
        .format = c.format,
        .duration = 2.5,
        .blockSize = 512,
        .sampleRate = 48000.0,
        .numOutputChannels = 2,
        .numInputChannels = 0,
        .inputURL = std::nullopt,
        .inputStartOffset = 0.0,
        .build = {},
    };
    // 2.5 s at 48000 Hz is 120000 frames, or 234.375 blocks of 512, which rounds up to 235 blocks
    // and 120320 frames. The probe acts on the block that ends exactly at this total, so an
    // unrounded 120000 would not match.
    const std::int64_t frames = jobFrames(job);
    job.build = [frames](SynthesisEngine& engine) {
        // Tones go to outputs 0 and 1 in this order, which sox counts as channels 1 and 2.
        engine.add(std::make_shared<SineJobSynth>(std::vector<SineJobSynth::Tone>{{1000.0, 0.5}, {375.0, 0.25}}));
        engine.add(std::make_shared<JobProbe>(frames));
    };
    {
        AllocationGuard guard;
        const AllocationGuard::Pause consumer;
        // Declared after the guard, so the stream is destroyed first, while the guard still
        // stands.
        NRTResultStream results = host->renderConcurrent({job}, 4);
        const std::optional<NRTResult> result = results.next();
        // An ASSERT, because the next line dereferences the result.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->jobIndex, 0);
        EXPECT_EQ(results.next(), std::nullopt);
    }

    EXPECT_EQ(soxi("s", job.outputURL), "120320") << "235 blocks of 512";
    EXPECT_EQ(soxi("r", job.outputURL), "48000");
    EXPECT_EQ(soxi("c", job.outputURL), "2");
    EXPECT_EQ(soxi("b", job.outputURL), c.bits);
    EXPECT_EQ(soxi("e", job.outputURL), c.encoding);
    struct Level {
        int channel;
        double peak;
        double rms;
    };
    // Channel 2 has half the amplitude of channel 1: 0.25 is -12.04 dB, and a sine's RMS lies 3.01
    // dB below its peak, at -15.05.
    for (const Level& level : {Level{1, -6.02, -9.03}, Level{2, -12.04, -15.05}}) {
        SCOPED_TRACE(testing::Message() << "channel " << level.channel);
        // remix keeps the one channel named, so the stats describe that channel alone, and -n
        // means no sound file is written.
        const CommandOutput stats =
            runCommand("sox " + quoted(job.outputURL) + " -n remix " + std::to_string(level.channel) + " stats", true);
        ASSERT_EQ(stats.status, 0) << stats.text;
        EXPECT_NEAR(statsValue(stats.text, "Pk lev dB"), level.peak, 0.01) << stats.text;
        // 120320 frames hold 940 whole periods of the 128-sample tone but 2506 and two thirds of
        // the 48-sample one, so the RMS of channel 1 can sit slightly off the ideal.
        EXPECT_NEAR(statsValue(stats.text, "RMS lev dB"), level.rms, 0.02) << stats.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, JobFileReadByOutsideTool,
                         testing::Values(OutsideCase{AudioFileFormat::wavInt24, "Signed Integer PCM", "24"},
                                         OutsideCase{AudioFileFormat::wavFloat32, "Floating Point PCM", "32"}),
                         [](const testing::TestParamInfo<OutsideCase>& info) {
                             return std::string(audioFileFormatName(info.param.format));
                         });

/// Plays the engine's first input into output 0.
class InputThrough final : public SynthesizerBase {
public:
    // Outputs come first in the bus numbering, so the first input's bus equals the number of
    // outputs: with one output it is bus 1.
    explicit InputThrough(std::int64_t inputBus) : _inputBus(inputBus) {}
    // SineJobSynth writes to output 0 as well, and the two signals add up there.
    void build() override { output(ValidBus(std::int64_t{0}), input(ValidBus(_inputBus))); }

private:
    std::int64_t _inputBus;
};

TEST(RenderJobFileTest, FourAtATimeGivesTheBytesOfOneAfterAnother) {
    struct Shape {
        AudioFileFormat format;
        int channels;
        double frequency;
        bool readsInput;
    };
    // Eight jobs against a limit of four, so some must wait for a place. No two share a base
    // frequency, so samples that strayed into another job's file would show in the comparison.
    const std::vector<Shape> shapes = {
        {AudioFileFormat::wavFloat32, 1, 440.0, false}, {AudioFileFormat::wavInt16, 2, 550.0, false},
        {AudioFileFormat::wavInt24, 3, 660.0, false},   {AudioFileFormat::cafFloat32, 4, 770.0, false},
        {AudioFileFormat::rf64Float32, 2, 880.0, false}, {AudioFileFormat::wavFloat32, 4, 990.0, false},
        {AudioFileFormat::wavInt24, 1, 1100.0, true},   {AudioFileFormat::cafFloat32, 3, 1210.0, false},
    };
    TempFolder folder;
    const auto input = folder / "input.wav";
    // 1.5 s of input. The job that reads it starts at frame 12000 and renders 47 blocks of 512,
    // 24064 frames, so it ends at 36064, well inside the 72000.
    writeMonoFile(input, 48000.0, 72000, [](std::int64_t n) { return 0.3f * std::sin(0.0123f * static_cast<float>(n)); });
    FlightCounter flight;
    const auto jobsInto = [&](const std::string& prefix) {
        std::vector<NRTJob> jobs;
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            const Shape& shape = shapes[i];
            NRTJob job{
                .outputURL = folder / (prefix + std::to_string(i) +
                                       (shape.format == AudioFileFormat::cafFloat32 ? ".caf" : ".wav")),
                .format = shape.format,
                .duration = 0.5,
                .blockSize = 512,
                .sampleRate = 48000.0,
                .numOutputChannels = shape.channels,
                .numInputChannels = shape.readsInput ? 1 : 0,
                .inputURL = shape.readsInput ? std::optional(input) : std::nullopt,
                .inputStartOffset = shape.readsInput ? 0.25 : 0.0,
                .build = {},
            };
            const std::int64_t frames = jobFrames(job);
            // `shape` and `frames` are copied because they are gone by the time the job renders;
            // the counter lives in the test and is shared by both sets.
            job.build = [&flight, shape, frames](SynthesisEngine& engine) {
                std::vector<SineJobSynth::Tone> tones;
                // For 550 Hz on two outputs this gives 550 Hz at 0.5 and 1100 Hz at 0.25, so no
                // two channels of a job carry the same tone.
                for (int c = 0; c < shape.channels; ++c) tones.push_back({shape.frequency * (c + 1), 0.5 / (c + 1)});
                engine.add(std::make_shared<SineJobSynth>(std::move(tones)));
                if (shape.readsInput) engine.add(std::make_shared<InputThrough>(shape.channels));
                engine.add(std::make_shared<JobProbe>(frames, &flight));
            };
            jobs.push_back(std::move(job));
        }
        return jobs;
    };
    const auto host = EngineHost::make();
    const std::vector<NRTJob> parallel = jobsInto("parallel");
    const std::vector<NRTJob> serial = jobsInto("serial");
    // A multiset, since a plain set would hide an index that arrived twice.
    std::multiset<int> indices;
    {
        AllocationGuard guard;
        const AllocationGuard::Pause consumer;
        NRTResultStream results = host->renderConcurrent(parallel, 4);
        while (const std::optional<NRTResult> result = results.next()) indices.insert(result->jobIndex);
        // Starts after the stream has reported its end, so these renders do not overlap the batch
        // and add at most one job in flight.
        for (std::size_t i = 0; i < serial.size(); ++i) host->renderJob(serial[i], static_cast<int>(i));
    }
    EXPECT_EQ(indices, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "each job's result arrives once";
    EXPECT_LE(flight.most.load(), 4);
    // Shows that the probes counted at all. Jobs need not overlap on a busy machine, so no higher
    // figure is asked for.
    EXPECT_GE(flight.most.load(), 1);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "job " << i << ", " << audioFileFormatName(shapes[i].format));
        const std::string parallelBytes = readFileBytes(parallel[i].outputURL);
        // Keeps two empty or cut-off files from passing as equal. The smallest job, mono 24-bit,
        // has 24064 * 3 = 72192 bytes of samples.
        ASSERT_GT(parallelBytes.size(), 24000u);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole files.
        EXPECT_TRUE(parallelBytes == readFileBytes(serial[i].outputURL));
    }
    // The input reached the job that reads it: from its start offset on.
    const SoundFileContents throughInput = readSoundFile(parallel[6].outputURL);
    ASSERT_EQ(throughInput.status, 0);
    // Frame 100 lies 2.29 periods into the 1100 Hz tone, which gives about 0.483.
    const float sine = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 1100.0 * 100.0 / 48000.0));
    // The start offset of 0.25 s is 12000 frames, so frame 100 of the output holds input frame
    // 12100, about -0.277; the sum is near 0.206.
    const float fed = 0.3f * std::sin(0.0123f * static_cast<float>(12000 + 100));
    EXPECT_NEAR(throughInput.at(100, 0), sine + fed, 2e-4);
}

}  // namespace
}  // namespace fuzzmoor::test
