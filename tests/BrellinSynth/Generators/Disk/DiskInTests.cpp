/*
 * Checks a player that streams a sound file through two halves of bufferFrames frames each, played
 * in turn while a reader refills the one just used up. Files are written by a helper or by sox,
 * then played on a stepped engine, through PlayerSynth and playOnEngine, or directly on the
 * harness with guardedPull and pullWaiting. Nothing here runs in real time, so the helpers wait
 * for the reader between pulls; without that wait, refilled samples may be missing. Expected
 * samples come from formulas in the frame number, from libsndfile or from sox.
 */
#include "BrellinSynth/Generators/Disk/DiskIn.h"

#include "BrellinSynth/Engine/Nodes/NodeTreeMirror.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/AudioFile/SoundFile.h"
#include "Platform/AudioFile/StreamResampler.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/GuardedRender.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::DiskInError;
using brellin::DoneAction;
namespace DiskIn = brellin::DiskIn;
using namespace std::chrono_literals;

// ---- Files and waiting ------------------------------------------------------

/// A 32-bit float WAV whose channel c, frame k holds value(c, k).
void writeFloatWav(const std::filesystem::path& path, std::int64_t frames, int channels,
                   const std::function<float(int, std::int64_t)>& value, double rate = 48000.0) {
    // The ASSERT macros return from this helper alone, so after a failed write the calling test
    // goes on. The default rate matches the 48 kHz at which the tests run, so samples reach the
    // output unconverted.
    platform::SoundFileWriter writer;
    ASSERT_EQ(writer.create(path, platform::SoundFileContainer::wav, platform::SoundFileEncoding::float32, channels,
                            rate),
              0);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (std::int64_t k = 0; k < frames; ++k)
        for (int c = 0; c < channels; ++c) samples[static_cast<std::size_t>(k * channels + c)] = value(c, k);
    ASSERT_EQ(writer.write(samples.data(), frames), 0);
    ASSERT_EQ(writer.close(), 0);
}

/// Every frame of `path` through libsndfile's own sequential float read, interleaved.
std::vector<float> readWithLibsndfile(const std::filesystem::path& path, int& channels) {
    // libsndfile wants the format field zeroed before a file is opened for reading. The result is
    // the reference for the player's output, so the read bypasses the project's own file classes.
    // A file that will not open fails the test and gives an empty vector.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path;
    if (file == nullptr) return {};
    channels = info.channels;
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    sf_close(file);
    return samples;
}

void runSox(const std::string& arguments) {
    ASSERT_EQ(std::system(("sox " + arguments + " 2>/dev/null").c_str()), 0) << "sox " << arguments;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

/// The test thread waits until the reader has refilled every half handed to
/// it; the deadline only catches a hang.
void waitForReader(const DiskIn::Audio& player) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (player.refillsPendingForTesting() > 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the reader never refilled";
        std::this_thread::yield();
    }
}

/// A frame k of (k + 1) / 128: every value exact in a float, none 0.
float countingFrame(int, std::int64_t k) { return static_cast<float>(k + 1) / 128.0f; }

/// One guarded pull of `count` samples in a new segment: channel `channel`.
std::vector<double> guardedPull(GeneratorHarness& h, DiskIn::Audio& player, int count, int channel = 0) {
    brellin::BlockResult result;
    {
        AllocationGuard guard;
        result = player.calculatedSamples(h.beginSegment({0, count}), count);
    }
    // Copied out after the guard has ended, because building the vector allocates.
    return std::vector<double>(result.channel(channel), result.channel(channel) + count);
}

/// Pulls `player` in segments of `segment` samples until `total` samples are
/// recorded, waiting for the reader between pulls.
std::vector<double> pullWaiting(GeneratorHarness& h, DiskIn::Audio& player, int total, int segment, int channel = 0) {
    std::vector<double> out;
    while (static_cast<int>(out.size()) < total) {
        const int n = std::min(segment, total - static_cast<int>(out.size()));
        const std::vector<double> samples = guardedPull(h, player, n, channel);
        out.insert(out.end(), samples.begin(), samples.end());
        waitForReader(player);
    }
    return out;
}

// ---- On the engine -----------------------------------------------------------

/// A synthesizer playing one file onto outputs 0 ... channelCount - 1.
class PlayerSynth final : public brellin::SynthesizerBase {
public:
    explicit PlayerSynth(DiskIn::Parameters parameters) : _parameters(std::move(parameters)) {}
    void build() override {
        // The player exists only once build has run, so playOnEngine reads it only after adding
        // the synth and stepping the engine.
        player = DiskIn::Audio::make(_parameters);
        output(brellin::ValidBus(0), player);  // channel n to output n
    }
    std::shared_ptr<DiskIn::Audio> player;

private:
    DiskIn::Parameters _parameters;
};

void autoFreeTick(EngineRig& rig) {
    // Moves the test clock on, then waits until the utility queue has worked off what stood before
    // the empty task, and last runs what is due on the main queue. Pumping before the sync could
    // miss work that the utility queue hands over.
    rig.main.clock().advance(10ms);
    rig.engine->utilityQueue().sync([] {});
    rig.main.pump();
}

struct EngineRun {
    std::vector<std::vector<float>> channels;  // what outputs 0 ... n - 1 heard
    // Stays -1 when maxBlocks pass without an end, which callers test before using it. leftTheTree
    // then stays false too.
    std::int64_t endingBlock = -1;              // the block in which the player ended
    bool leftTheTree = false;
};

/// Plays `parameters` on the stepping driver until the player ends (or
/// `maxBlocks`), waiting for the reader between steps, under the guard.
EngineRun playOnEngine(const DiskIn::Parameters& parameters, std::int64_t maxBlocks) {
    EngineRig rig;
    brellin::SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto synth = std::make_shared<PlayerSynth>(parameters);
    engine.add(synth);
    EngineRun run;
    run.channels.resize(static_cast<std::size_t>(parameters.channelCount));
    guardedRender(*rig.driver, [&] {
        for (std::int64_t b = 0; b < maxBlocks; ++b) {
            rig.driver->step(1);
            for (std::size_t c = 0; c < run.channels.size(); ++c) {
                const std::vector<float> bus = rig.bus(static_cast<int>(c));
                run.channels[c].insert(run.channels[c].end(), bus.begin(), bus.end());
            }
            if (synth->player->hasEnded()) {
                run.endingBlock = b;
                break;
            }
            // A step plays a whole block at once, far quicker than live; without the wait the
            // reader could fall behind and the underrun check below would fail.
            waitForReader(*synth->player);
        }
        return 0;
    });
    EXPECT_EQ(synth->player->underrunCount(), 0);
    EXPECT_EQ(synth->player->readErrorCount(), 0);
    if (run.endingBlock >= 0) {
        // Holds only for DoneAction::freeNode, so callers must pass that action when they expect
        // an end.
        EXPECT_TRUE(synth->player->isDone());
        autoFreeTick(rig);
        run.leftTheTree = !engine.nodeTreeMirror().contains(synth.get());
    }
    rig.drainFreesAndStop();
    return run;
}

TEST(DiskInEndToEndTest, ALongFileFromAnOutsideToolPlaysSampleForSample) {
    TempFolder folder;
    const auto flac = folder / "long.flac";
    const auto wav = folder / "long.wav";
    runSox("-n -r 48000 -c 2 -b 24 " + quoted(flac) + " synth 60 sine 440 pinknoise gain -6");
    runSox("-n -r 48000 -c 2 -e floating-point -b 32 " + quoted(wav) + " synth 60 sine 440 pinknoise gain -6");
    constexpr std::int64_t fileFrames = 2880000;
    constexpr std::int64_t tail = 4096 - fileFrames % 4096;  // 3584: the end half's unfilled rest
    for (const auto& path : {flac, wav}) {
        SCOPED_TRACE(path.filename().string());
        int channels = 0;
        // Each file is compared with its own decoded contents, so the noise sox makes need not be
        // the same in both.
        const std::vector<float> expected = readWithLibsndfile(path, channels);
        ASSERT_EQ(channels, 2);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(fileFrames * 2));
        // File and tail make 2,883,584 samples, exactly 5632 blocks of 512. Blocks 0 to 5631 carry
        // them, and the end shows up in the next one. The limit of 6000 leaves room for a late end
        // to be reported as such.
        const EngineRun run = playOnEngine(
            {.url = path, .channelCount = 2, .doneAction = DoneAction::freeNode, .bufferFrames = 4096}, 6000);
        ASSERT_GE(run.endingBlock, 0) << "the player never ended";
        // The block that ended it holds the last zeros; the player then writes nothing.
        EXPECT_EQ(run.endingBlock, (fileFrames + tail) / 512);
        ASSERT_GE(run.channels[0].size(), static_cast<std::size_t>(fileFrames + tail));
        for (int c = 0; c < 2; ++c) {
            const std::vector<float>& heard = run.channels[static_cast<std::size_t>(c)];
            for (std::int64_t k = 0; k < fileFrames; ++k)
                ASSERT_EQ(heard[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k * 2 + c)])
                    << "channel " << c << " frame " << k;
            for (std::size_t k = fileFrames; k < heard.size(); ++k) ASSERT_EQ(heard[k], 0.0f) << k;
        }
        EXPECT_TRUE(run.leftTheTree);
    }
}

/// `reference` shifted by `lag` against `signal`: the RMS of the difference
/// over the RMS of the reference, in dB, leaving out `edge` frames at each end.
double differenceDb(const std::vector<double>& signal, const std::vector<double>& reference, int lag, std::size_t edge) {
    // Sums of squares stand in for the RMS values: both cover the same frames, so the count
    // cancels and 10 log10 of the ratio is the dB value. A result of -90 means the difference
    // holds a billionth of the reference's energy; identical signals give minus infinity.
    double diff = 0.0;
    double ref = 0.0;
    for (std::size_t k = edge; k + edge < reference.size(); ++k) {
        const std::int64_t j = static_cast<std::int64_t>(k) + lag;
        if (j < 0 || j >= static_cast<std::int64_t>(signal.size())) continue;
        const double d = signal[static_cast<std::size_t>(j)] - reference[k];
        diff += d * d;
        ref += reference[k] * reference[k];
    }
    return 10.0 * std::log10(diff / ref);
}

/// The lag (within +-16) at which `signal` best matches `reference`.
int bestLag(const std::vector<double>& signal, const std::vector<double>& reference) {
    int best = 0;
    double bestScore = -1e300;
    for (int lag = -16; lag <= 16; ++lag) {
        double score = 0.0;
        // The margin of 4096 keeps j from going negative at any lag. The upper end has no check,
        // so signal must hold at least reference.size() - 4080 samples.
        for (std::size_t k = 4096; k + 4096 < reference.size(); k += 7) {
            const std::int64_t j = static_cast<std::int64_t>(k) + lag;
            score += signal[static_cast<std::size_t>(j)] * reference[k];
        }
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

TEST(DiskInEndToEndTest, AFileAtAnotherRateIsConvertedToTheEnginesRate) {
    TempFolder folder;
    const auto source = folder / "long44.wav";
    const auto sox48 = folder / "ref48.wav";
    runSox("-n -r 44100 -c 1 -e floating-point -b 32 " + quoted(source) +
           " synth 10 sine 440 sine 1000 sine 5000 channels 1 gain -12");
    runSox(quoted(source) + " -r 48000 -e floating-point -b 32 " + quoted(sox48));
    // Our rendition, pulled in blocks on the harness.
    GeneratorHarness h;
    auto player = DiskIn::Audio::make({.url = source, .bufferFrames = 4096});
    std::vector<double> heard;
    // The sample limit ends the loop if the player never does; the expected length is about
    // 480,000, so 600,000 is well clear of it.
    while (!player->hasEnded() && heard.size() < 600000) {
        const std::vector<double> block = guardedPull(h, *player, 512);
        heard.insert(heard.end(), block.begin(), block.end());
        waitForReader(*player);
    }
    ASSERT_TRUE(player->hasEnded());
    // What the file held: everything up to the last non-zero sample.
    while (!heard.empty() && heard.back() == 0.0) heard.pop_back();
    EXPECT_NEAR(static_cast<double>(heard.size()), 480000.0, 16.0);

    int channels = 0;
    const std::vector<float> soxSamples = readWithLibsndfile(sox48, channels);
    const std::vector<double> soxReference(soxSamples.begin(), soxSamples.end());
    // The two converters may place the signal a few samples apart, so the renditions are lined up
    // before they are subtracted.
    const int lag = bestLag(heard, soxReference);
    EXPECT_LT(differenceDb(heard, soxReference, lag, 4096), -90.0) << "lag " << lag;

    // The landed converter over the whole file in one call.
    const std::vector<float> input = readWithLibsndfile(source, channels);
    platform::StreamResampler converter(44100.0, 48000.0, 1);
    std::vector<float> converted(520000);
    const auto first = converter.process(input.data(), static_cast<std::int64_t>(input.size()), converted.data(),
                                         static_cast<std::int64_t>(converted.size()));
    // The order matters: the first call takes the input, endOfInput marks it complete, and the
    // second call, without input, collects the frames still held back. Its output is written
    // straight after that of the first.
    converter.endOfInput();
    const auto rest = converter.process(nullptr, 0, converted.data() + first.outputFramesWritten,
                                        static_cast<std::int64_t>(converted.size()) - first.outputFramesWritten);
    converted.resize(static_cast<std::size_t>(first.outputFramesWritten + rest.outputFramesWritten));
    const std::vector<double> oneCall(converted.begin(), converted.end());
    // Stricter than the check against sox: converting while streaming must come out within -120 dB
    // of converting the whole file in one call.
    EXPECT_LT(differenceDb(heard, oneCall, bestLag(heard, oneCall), 4096), -120.0);
}

TEST(DiskInEndToEndTest, TheEndOfAFileIsItsFramesThenTheHalfsRestThenDone) {
    TempFolder folder;
    const auto path = folder / "hundred.wav";
    writeFloatWav(path, 100, 1, countingFrame);
    const EngineRun run =
        playOnEngine({.url = path, .doneAction = DoneAction::freeNode, .bufferFrames = 64}, 4);
    // 100 frames fill half 0 and 36 places of half 1, followed by 28 zeros. All 128 samples fit in
    // the first 512-sample block, so the player ends there, and both halves must have been filled
    // before that block.
    ASSERT_EQ(run.endingBlock, 0);
    const std::vector<float>& heard = run.channels[0];
    for (std::int64_t k = 0; k < 100; ++k) ASSERT_EQ(heard[static_cast<std::size_t>(k)], countingFrame(0, k)) << k;
    for (std::size_t k = 100; k < heard.size(); ++k) ASSERT_EQ(heard[k], 0.0f) << k;
    EXPECT_TRUE(run.leftTheTree);
}

// ---- On the harness ------------------------------------------------------------

class DiskInTest : public ::testing::Test {
protected:
    std::filesystem::path hundredFrames() {
        const auto path = folder / "hundred.wav";
        if (!std::filesystem::exists(path)) writeFloatWav(path, 100, 1, countingFrame);
        return path;
    }
    /// A float file whose frame k holds k, channel c holds k + 1000 c.
    std::filesystem::path countingFile(std::int64_t frames, int channels = 1) {
        // The name carries the frame and channel counts, so files of different shape can exist
        // side by side in one test. A frame's number is its sample value, so a lost or repeated
        // frame shows at once.
        const auto path = folder / ("counting-" + std::to_string(frames) + "-" + std::to_string(channels) + ".wav");
        if (!std::filesystem::exists(path))
            writeFloatWav(path, frames, channels, [](int c, std::int64_t k) { return static_cast<float>(k + 1000 * c); });
        return path;
    }

    TempFolder folder;
    GeneratorHarness h;
};

TEST_F(DiskInTest, TheEndWithMulAddLeavesTheOffsetAndTheDoneFlagOnlyForFreeNode) {
    // DoneAction::loop ends the player like the others; repeating the file is the job of the loop
    // parameter.
    for (DoneAction action : {DoneAction::nothing, DoneAction::freeNode, DoneAction::loop}) {
        auto player = DiskIn::Audio::make(
            {.url = hundredFrames(), .doneAction = action, .bufferFrames = 64, .mul = 1.0, .add = 0.5});
        const std::vector<double> out = pullWaiting(h, *player, 160, 32);
        EXPECT_EQ(out[99], countingFrame(0, 99) + 0.5);
        // Frame 100 is past the file, so 0 * 1.0 + 0.5 remains. Sample 159 lies beyond the end at
        // 128 and still holds the offset.
        EXPECT_EQ(out[100], 0.5);
        EXPECT_TRUE(player->hasEnded());
        EXPECT_EQ(player->isDone(), action == DoneAction::freeNode);
        EXPECT_EQ(out[159], 0.5);
    }
}

TEST_F(DiskInTest, FilesThatEndOnAHalfsEdgeOrHoldNothing) {
    struct Case {
        std::int64_t frames;
        int silentFrames;  // after the file, before the end
    };
    // 128 frames fill both halves of 64 exactly, so the end comes as one more half of silence; an
    // empty file likewise plays one silent half. The extra 32 samples carry the pull past the end:
    // 128 + 64 + 32 = 224.
    for (const Case c : {Case{128, 64}, Case{0, 64}}) {
        SCOPED_TRACE(c.frames);
        auto player = DiskIn::Audio::make({.url = countingFile(c.frames), .bufferFrames = 64});
        const std::vector<double> out = pullWaiting(h, *player, static_cast<int>(c.frames) + c.silentFrames + 32, 16);
        for (std::int64_t k = 0; k < c.frames; ++k) ASSERT_EQ(out[static_cast<std::size_t>(k)], static_cast<double>(k));
        for (std::size_t k = static_cast<std::size_t>(c.frames); k < out.size(); ++k) ASSERT_EQ(out[k], 0.0) << k;
        EXPECT_TRUE(player->hasEnded());
    }
}

TEST_F(DiskInTest, ALoopRepeatsTheFileWithNoGap) {
    auto player = DiskIn::Audio::make({.url = hundredFrames(), .loop = true, .bufferFrames = 64});
    // 10,000 samples are 100 rounds of the file. Since 100 is no multiple of 64, the wrap falls at
    // changing places in the halves, and as no frame is 0, inserted silence would show.
    const std::vector<double> out = pullWaiting(h, *player, 10000, 32);
    for (std::size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], countingFrame(0, static_cast<std::int64_t>(k % 100))) << k;
    EXPECT_FALSE(player->hasEnded());
    EXPECT_EQ(player->underrunCount(), 0);
}

TEST_F(DiskInTest, RatesAreHeldBetweenATenthAndFour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        brellin::ValidGeneratorInput rate;
        std::function<double(int)> position;  // the file frame read at sample i
        const char* name;
    };
    auto varying = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 0.5 : 2.0; });
    // Sample i is read before its own rate is added. Rates 0.5, 2, 0.5, 2 give positions 0, 0.5,
    // 2.5, 3, 5, which the formula in the table reproduces: for i = 3, 3.75 - 0.75 = 3.
    const Case cases[] = {
        {0.0, [](int i) { return 0.1 * i; }, "zero"},
        {-1.0, [](int i) { return 0.1 * i; }, "negative"},
        {nan, [](int i) { return 0.1 * i; }, "NaN"},
        {10.0, [](int i) { return 4.0 * i; }, "ten"},
        {varying, [](int i) { return 1.25 * i - (i % 2 == 1 ? 0.75 : 0.0); }, "a generator"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Frame k holds k, so the output is the read position itself, fractions included. Zero,
        // negative and NaN rates advance by 0.1 per sample, and 10 is cut to 4.
        auto player = DiskIn::Audio::make({.url = countingFile(20000), .rate = c.rate, .bufferFrames = 4096});
        const std::vector<double> out = pullWaiting(h, *player, 10, 10);
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(out[static_cast<std::size_t>(i)], c.position(i), 1e-12) << i;
    }
    // Rate 1 reads whole frames across the half switch.
    auto player = DiskIn::Audio::make({.url = countingFile(20000), .bufferFrames = 4096});
    const std::vector<double> out = pullWaiting(h, *player, 12000, 512);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], static_cast<double>(k)) << k;
}

TEST_F(DiskInTest, ChannelsBeyondTheFilesAreSilentAndFewerTakeTheFirst) {
    auto stereoOverMono = DiskIn::Audio::make({.url = countingFile(300), .channelCount = 2, .bufferFrames = 64});
    EXPECT_EQ(guardedPull(h, *stereoOverMono, 100, 0)[99], 99.0);
    // These samples follow on from the first pull, with no wait for the reader between. That makes
    // no difference here: channel 1 is silent whether or not the refill is ready.
    EXPECT_EQ(guardedPull(h, *stereoOverMono, 100, 1), std::vector<double>(100, 0.0));

    auto monoOverStereo = DiskIn::Audio::make({.url = countingFile(300, 2), .bufferFrames = 64});
    EXPECT_EQ(monoOverStereo->outputChannelCount(), 1);
    EXPECT_EQ(guardedPull(h, *monoOverStereo, 4), (std::vector<double>{0, 1, 2, 3}));
}

TEST_F(DiskInTest, AnUnderrunIsSilentCountedAndResumesFromTheSameFrame) {
    auto player = DiskIn::Audio::make({.url = countingFile(1000), .bufferFrames = 64});
    (void)pullWaiting(h, *player, 64, 32);  // half 0 is used up
    // The pause has to come before the next pull, since that is the one that switches to half 1
    // and passes half 0 to the reader.
    player->setReaderPausedForTesting(true);
    // Half 1 plays samples 64 ... 127 and hands half 0 to the paused reader.
    EXPECT_EQ(guardedPull(h, *player, 48)[47], 111.0);
    // Samples 112 to 127 empty half 1; half 0 is not ready, so the other 16 are zeros.
    const std::vector<double> crossing = guardedPull(h, *player, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(crossing[static_cast<std::size_t>(i)], i < 16 ? 112.0 + i : 0.0) << i;
    EXPECT_EQ(guardedPull(h, *player, 32), std::vector<double>(32, 0.0));
    // Counted per pull, not per sample: 48 silent samples in two pulls make 2.
    EXPECT_EQ(player->underrunCount(), 2);
    player->setReaderPausedForTesting(false);
    waitForReader(*player);
    const std::vector<double> out = pullWaiting(h, *player, 40, 8);
    // Silence does not use up frames: playback goes on at 128, the first frame not yet played.
    for (int i = 0; i < 40; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 128.0 + i) << i;
    EXPECT_EQ(player->underrunCount(), 2);
}

TEST_F(DiskInTest, AFailedReadEndsPlaybackAndIsCounted) {
    auto player = DiskIn::Audio::make({.url = countingFile(1000), .doneAction = DoneAction::freeNode, .bufferFrames = 64});
    // Set after make has filled both halves, so frames 0 to 127 still play and the first refill is
    // the read that fails.
    player->failNextReadsForTesting(1);
    const std::vector<double> out = pullWaiting(h, *player, 200, 32);
    // The refill of half 0 fails: it plays as a silent end half, then the player ends.
    for (int i = 0; i < 128; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], static_cast<double>(i)) << i;
    for (int i = 128; i < 200; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], 0.0) << i;
    EXPECT_TRUE(player->hasEnded());
    EXPECT_TRUE(player->isDone());
    EXPECT_EQ(player->readErrorCount(), 1);
    EXPECT_EQ(player->lastReadStatus(), platform::soundFileSystemError);
}

int threadCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

TEST_F(DiskInTest, FilesThatCannotBeReadThrowAndLeaveNoReader) {
    const auto text = folder / "notes.wav";
    std::ofstream(text) << "not a sound file at all, only words\n";
    // The explicit length 32 keeps the zero bytes in the string; without it the text would stop at
    // the first one. The literal is split after \x20 because the f that follows would otherwise be
    // read as another hex digit.
    const auto m4a = folder / "song.m4a";
    // An MPEG-4 file's first box, which libsndfile has no decoder for.
    std::ofstream(m4a, std::ios::binary) << std::string("\0\0\0\x20" "ftypM4A \0\0\0\0M4A mp42isom\0\0\0\0", 32)
                                         << std::string(4096, '\0');
    std::filesystem::create_directory(folder / "folder.wav");
    // Taken before the first attempt and compared after the last, so a reader thread left running
    // by a failed make raises the count.
    const int threadsBefore = threadCount();
    for (const auto& path : {folder / "missing.wav", folder / "folder.wav", text, m4a}) {
        try {
            (void)DiskIn::Audio::make({.url = path});
            ADD_FAILURE() << "no error for " << path;
        } catch (const DiskInError& error) {
            EXPECT_EQ(error.kind(), DiskInError::Kind::cannotOpenFile) << path;
            EXPECT_NE(error.status(), 0) << path;
            EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(threadCount(), threadsBefore);
}

// Each player is removed after 0 to 3 blocks while its reader may be in the
// middle of a fill; under the sanitizers a read after the close would show.
TEST_F(DiskInTest, PlayersMadeAndRemovedWhileRenderingTearDownCleanly) {
    EngineRig rig;
    brellin::SynthesisEngine& engine = *rig.engine;
    engine.start();
    const auto path = countingFile(5000, 2);
    for (int n = 0; n < 200; ++n) {
        auto synth = std::make_shared<PlayerSynth>(
            DiskIn::Parameters{.url = path, .channelCount = 2, .loop = true, .bufferFrames = 512});
        engine.add(synth);
        // n % 4 gives 0 to 3 blocks; at 0 the synth is removed before any block has been rendered
        // with it.
        rig.driver->step(n % 4);
        ASSERT_TRUE(engine.remove(synth));
        rig.driver->step(1);
        // Every sixteenth round waits for the free worker, so players can be torn down between
        // renders and not just in the final drain.
        if (n % 16 == 0) {
            rig.main.clock().advance(5ms);
            engine.freeWorker().sync([] {});
        }
    }
    rig.drainFreesAndStop();
    EXPECT_EQ(engine.synthesizerCount(), 0);
}

TEST_F(DiskInTest, PullsAllocateNothing) {
    auto player = DiskIn::Audio::make({.url = countingFile(5000, 2), .channelCount = 2, .rate = 1.37,
                                       .loop = true, .bufferFrames = 4096, .mul = 0.5, .add = 0.1});
    const std::vector<std::shared_ptr<brellin::Generator>> roots{player};
    const auto segments = GeneratorHarness::variedSegments();
    // Placed after the roots and segments have been built, as both allocate. It is destroyed
    // before them, so the player's teardown is not guarded.
    AllocationGuard guard;
    for (int round = 0; round < 3; ++round) h.pullRoots(roots, segments);
}

TEST_F(DiskInTest, PulledWholeOrSplitGivesTheSameBits) {
    auto whole = DiskIn::Audio::make({.url = countingFile(5000, 2), .channelCount = 2, .rate = 1.37});
    auto split = DiskIn::Audio::make({.url = countingFile(5000, 2), .channelCount = 2, .rate = 1.37});
    const GeneratorHarness::Pulled a = h.pull(whole, {0, 512});
    std::vector<double> b;
    // The cuts give segments of 100, 1, 199 and 212 samples. At rate 1.37 the second cut falls at
    // file position 138.37, so the fraction must carry over between pulls for the bits to agree.
    for (const auto& segment : GeneratorHarness::splitBlock(512, {100, 101, 300})) {
        const GeneratorHarness::Pulled part = h.pull(split, segment);
        b.insert(b.end(), part.channel(1).begin(), part.channel(1).end());
    }
    EXPECT_EQ(a.channel(1), b);
}

FUZZMOOR_CONFORMANCE_ROW(DiskInAudio) {
    ConformanceRow row;
    row.name = "DiskIn.Audio";
    row.make = [](GeneratorHarness&) {
        // Static, so that the folder outlives the call that makes a player from it and the file is
        // written only once, however often the row is made.
        static TempFolder folder;
        const auto path = folder / "conformance.wav";
        // Channel 1 lies 0.5 below channel 0, which tells them apart. The pattern repeats every
        // 100 frames and 3000 is a multiple of that, so the loop carries the pattern on unbroken.
        if (!std::filesystem::exists(path))
            writeFloatWav(path, 3000, 2, [](int c, std::int64_t k) { return static_cast<float>(0.001 * (k % 100) - c * 0.5); });
        return DiskIn::Audio::make({.url = path, .channelCount = 2, .loop = true, .bufferFrames = 4096});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    row.markers = doneActionWatchable;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test
