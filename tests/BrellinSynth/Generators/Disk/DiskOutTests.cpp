#include "BrellinSynth/Generators/Disk/DiskOut.h"

#include "BrellinSynth/AudioFiles/RF64Writer.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Graph/ConstantGeneratorInput.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/AudioFile/SoundFile.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestSignals.h"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fuzzmoor::test {
namespace {

using brellin::AudioFileFormat;
using brellin::DiskOutError;
namespace DiskOut = brellin::DiskOut;

/// The synthesizer under construction, as far as a recorder sees it.
struct RootCollector final : brellin::GraphBuildTarget {
    void addOutputGenerator(std::shared_ptr<brellin::Generator> generator) override { roots.push_back(generator); }
    void autoFreeOnDone(std::shared_ptr<brellin::DoneActionWatchable>) override {}
    std::vector<std::shared_ptr<brellin::Generator>> roots;
};

/// Channel c, frame k of the run: a ramp inside +-0.5 that differs per channel.
double rampAt(int c, std::int64_t k) { return -0.5 + static_cast<double>((k * 7 + c * 131) % 1000) / 1000.0; }

std::shared_ptr<TestSource> rampSource(int channels) {
    auto source = std::make_shared<TestSource>(channels, [](int c, std::int64_t i) { return rampAt(c, i); });
    source->running = true;
    return source;
}

struct ReadBack {
    platform::SoundFileInfo info;
    std::vector<float> samples;  // interleaved
};

ReadBack readBack(const std::filesystem::path& path) {
    platform::SoundFileReader reader;
    ReadBack result;
    EXPECT_EQ(reader.open(path), 0) << path;
    if (!reader.isOpen()) return result;
    result.info = reader.info();
    result.samples.resize(static_cast<std::size_t>(result.info.frames * result.info.channels));
    EXPECT_EQ(reader.read(result.samples.data(), result.info.frames), result.info.frames);
    return result;
}

class DiskOutTest : public ::testing::Test {
protected:
    std::shared_ptr<DiskOut::Audio> record(DiskOut::Parameters parameters) {
        brellin::GraphBuildScope scope(synth);
        auto recorder = DiskOut::Audio::make(std::move(parameters));
        EXPECT_FALSE(synth.roots.empty());
        if (!synth.roots.empty()) {
            EXPECT_EQ(synth.roots.back().get(), recorder.get());
        }
        return recorder;
    }

    /// Renders `blocks` blocks of `count` frames on a guarded thread; returns channel 0 of the last.
    std::vector<double> render(DiskOut::Audio& recorder, int blocks = 1, int count = 512) {
        std::vector<double> last(static_cast<std::size_t>(count));
        brellin::BlockResult result;
        {
            AllocationGuard guard;
            for (int b = 0; b < blocks; ++b) {
                const brellin::SynthGraph& graph = harness.beginSegment({.busOffset = 0, .length = count});
                result = recorder.calculatedSamples(graph, count);
            }
        }
        for (int i = 0; i < count; ++i) last[static_cast<std::size_t>(i)] = result.channel(0)[i];
        return last;
    }

    static void waitForDrain(const DiskOut::Audio& recorder, std::int64_t frames) {
        while (recorder.framesDrainedForTesting() < frames) std::this_thread::yield();
    }

    TempFolder folder;
    GeneratorHarness harness;
    RootCollector synth;
};

// ---- Round trips -------------------------------------------------------------

struct FormatCase {
    AudioFileFormat format;
    double tolerance;  // one quantisation step, or 0 for float files
};

class DiskOutFormatTest : public DiskOutTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DiskOutFormatTest, RecordedRampReadsBackAfterClose) {
    const FormatCase c = GetParam();
    const auto path = folder / "ramp.wav";
    constexpr int blocks = 37;  // more than one ring's worth, so the ring wraps
    auto source = rampSource(2);
    auto recorder = record({.source = source, .channelCount = 2, .url = path, .format = c.format,
                            .ringFrames = 4096, .sampleRate = 48000.0});
    for (int b = 0; b < blocks; ++b) {
        render(*recorder);
        waitForDrain(*recorder, std::int64_t{512} * (b + 1));  // so nothing is dropped
    }
    recorder->close();
    EXPECT_FALSE(recorder->writeError());
    EXPECT_EQ(recorder->droppedFrames(), 0);

    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.channels, 2);
    EXPECT_EQ(file.info.sampleRate, 48000.0);
    ASSERT_EQ(file.info.frames, std::int64_t{512} * blocks);
    for (std::int64_t k = 0; k < file.info.frames; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            const float expected = static_cast<float>(rampAt(ch, k));
            const float got = file.samples[static_cast<std::size_t>(k * 2 + ch)];
            if (c.tolerance == 0.0) {
                ASSERT_EQ(got, expected) << "frame " << k << " channel " << ch;
            } else {
                ASSERT_NEAR(got, expected, c.tolerance) << "frame " << k << " channel " << ch;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DiskOutFormatTest,
                         ::testing::Values(FormatCase{AudioFileFormat::wavFloat32, 0.0},
                                           FormatCase{AudioFileFormat::cafFloat32, 0.0},
                                           FormatCase{AudioFileFormat::aiffFloat32, 0.0},
                                           FormatCase{AudioFileFormat::rf64Float32, 0.0},
                                           FormatCase{AudioFileFormat::wavInt16, 1.0 / 32768.0},
                                           FormatCase{AudioFileFormat::wavInt24, 1.0 / 8388608.0},
                                           FormatCase{AudioFileFormat::rf64Int24, 1.0 / 8388608.0}),
                         [](const auto& info) { return std::string(brellin::audioFileFormatName(info.param.format)); });

TEST_F(DiskOutTest, MulAddScalesTheOutputAndNotTheFile) {
    const auto path = folder / "half.wav";
    auto recorder = record({.source = std::make_shared<brellin::ConstantGeneratorInput>(0.4), .url = path,
                            .mul = 0.5, .add = 0.0});
    const std::vector<double> out = render(*recorder);
    EXPECT_EQ(out[0], 0.2);
    EXPECT_EQ(out[511], 0.2);
    recorder->close();
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, 512);
    EXPECT_EQ(file.samples[0], 0.4f);
    EXPECT_EQ(file.samples[511], 0.4f);
}

TEST_F(DiskOutTest, OverRangeInt16ClipsToFullScaleInsteadOfWrapping) {
    const auto path = folder / "loud.wav";
    auto source = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return i % 2 == 0 ? 1.5 : -1.5; });
    auto recorder = record({.source = source, .url = path, .format = AudioFileFormat::wavInt16});
    const std::vector<double> out = render(*recorder);
    EXPECT_EQ(out[0], 1.5);  // the pass-through is not clipped
    recorder->close();
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, 512);
    for (std::size_t i = 0; i < 512; i += 2) {
        ASSERT_NEAR(file.samples[i], 1.0f, 1.0 / 32768.0) << i;
        ASSERT_EQ(file.samples[i + 1], -1.0f) << i;
    }
}

TEST_F(DiskOutTest, BlocksAfterClosePassThroughAndNeverReachTheFile) {
    const auto path = folder / "after.wav";
    auto recorder = record({.source = rampSource(1), .url = path, .ringFrames = 1024});
    render(*recorder, 2);
    recorder->close();
    recorder->close();  // a second close does nothing
    // Past a full ring: nothing more goes anywhere, and nothing counts as dropped.
    const std::vector<double> out = render(*recorder, 5);
    EXPECT_EQ(out[3], rampAt(0, 4 * 512 + 512 * 2 + 3));
    EXPECT_EQ(recorder->droppedFrames(), 0);
    EXPECT_EQ(readBack(path).info.frames, 1024);
}

TEST_F(DiskOutTest, TeardownWithoutCloseWritesWhatIsInTheRing) {
    const auto path = folder / "teardown.rf64.wav";
    auto recorder = record({.source = rampSource(1), .url = path, .format = AudioFileFormat::rf64Float32});
    recorder->setWriterPausedForTesting(true);
    render(*recorder, 3);
    synth.roots.clear();
    recorder.reset();
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, 3 * 512);
    EXPECT_EQ(file.samples[1535], static_cast<float>(rampAt(0, 1535)));
}

TEST_F(DiskOutTest, SplitBlocksGiveTheSameOutputAndFileAsWholeOnes) {
    auto whole = record({.source = rampSource(2), .channelCount = 2, .url = folder / "whole.wav"});
    auto split = record({.source = rampSource(2), .channelCount = 2, .url = folder / "split.wav"});
    // Channel by channel, the run's samples as the pulls handed them out.
    auto collect = [](const std::vector<GeneratorHarness::Pulled>& pulls, std::vector<std::vector<double>>& into) {
        for (const auto& p : pulls) {
            for (int ch = 0; ch < 2; ++ch) {
                into[static_cast<std::size_t>(ch)].insert(into[static_cast<std::size_t>(ch)].end(),
                                                          p.channel(ch).begin(), p.channel(ch).end());
            }
        }
    };
    std::vector<std::vector<double>> wholeOut(2);
    std::vector<std::vector<double>> splitOut(2);
    for (int b = 0; b < 2; ++b) {
        collect(harness.pull(whole, GeneratorHarness::splitBlock(512)), wholeOut);
        collect(harness.pull(split, GeneratorHarness::splitBlock(512, {1, 300})), splitOut);
    }
    ASSERT_EQ(wholeOut[1].size(), 1024u);
    EXPECT_EQ(splitOut, wholeOut);
    whole->close();
    split->close();
    const ReadBack a = readBack(folder / "whole.wav");
    const ReadBack b = readBack(folder / "split.wav");
    EXPECT_EQ(a.info.frames, 1024);
    EXPECT_EQ(a.samples, b.samples);
}

/// The stem recorder's shape: a synthesizer whose only root is the recorder.
class RecordingSynth final : public brellin::SynthesizerBase {
public:
    explicit RecordingSynth(std::filesystem::path url) : _url(std::move(url)) {}
    void build() override {
        recorder = DiskOut::Audio::make({.source = rampSource(2), .channelCount = 2, .url = _url,
                                         .format = AudioFileFormat::wavFloat32, .ringFrames = 8192});
    }
    std::shared_ptr<DiskOut::Audio> recorder;

private:
    std::filesystem::path _url;
};

TEST(DiskOutEngineTest, ASynthesizerRecordsWhatItsRootPassesOnGuardedRenderThread) {
    TempFolder folder;
    EngineRig rig;
    brellin::SynthesisEngine& engine = *rig.engine;
    engine.start();
    auto synth = std::make_shared<RecordingSynth>(folder / "stem.wav");
    engine.add(synth);
    ASSERT_NE(synth->recorder, nullptr);
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        AllocationGuard::Pause self;  // the test thread may allocate; the render may not
        rig.driver->step(16, {});     // 16 blocks: the ring holds them all, whatever the writer does
    }
    rig.driver->setGuardRenderThread(false);
    synth->recorder->close();
    EXPECT_EQ(synth->recorder->droppedFrames(), 0);
    const ReadBack file = readBack(folder / "stem.wav");
    ASSERT_EQ(file.info.frames, 16 * 512);
    for (std::int64_t k = 0; k < file.info.frames; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            ASSERT_EQ(file.samples[static_cast<std::size_t>(2 * k + ch)], static_cast<float>(rampAt(ch, k)))
                << "frame " << k << " channel " << ch;
        }
    }
    rig.drainFreesAndStop();
}

// ---- Ring --------------------------------------------------------------------

TEST_F(DiskOutTest, FullRingLeavesAWholeBlockOutOfTheFileButNotTheOutput) {
    const auto path = folder / "ring.wav";
    auto recorder = record({.source = rampSource(1), .url = path, .ringFrames = 8192});
    recorder->setWriterPausedForTesting(true);
    render(*recorder, 16);  // 16 x 512 fills the ring exactly: all kept
    EXPECT_EQ(recorder->droppedFrames(), 0);
    const std::vector<double> out = render(*recorder);  // the 17th
    EXPECT_EQ(recorder->droppedFrames(), 512);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], rampAt(0, 16 * 512 + i)) << i;
    recorder->close();  // still paused: the drain that follows the stop runs anyway
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, 8192);
    for (std::int64_t k = 0; k < 8192; ++k) ASSERT_EQ(file.samples[static_cast<std::size_t>(k)], static_cast<float>(rampAt(0, k)));
}

TEST_F(DiskOutTest, OneFrameOverTheRingDropsTheBlock) {
    auto recorder = record({.source = rampSource(1), .url = folder / "edge.wav", .ringFrames = 1024});
    recorder->setWriterPausedForTesting(true);
    render(*recorder, 1, 512);
    render(*recorder, 1, 511);
    EXPECT_EQ(recorder->droppedFrames(), 0);
    render(*recorder, 1, 2);  // 1023 pending + 2 > 1024
    EXPECT_EQ(recorder->droppedFrames(), 2);
    render(*recorder, 1, 1);  // fills it exactly
    EXPECT_EQ(recorder->droppedFrames(), 2);
    recorder->close();
    EXPECT_EQ(readBack(folder / "edge.wav").info.frames, 1024);
}

TEST_F(DiskOutTest, BlocksThatStraddleTheRingsEndReachTheFileInOrder) {
    // 300-frame blocks over a 1024-frame ring: the writes wrap mid-block at
    // frames 1024, 2048 and 3072, on both channels.
    const auto path = folder / "wrap.wav";
    auto recorder = record({.source = rampSource(2), .channelCount = 2, .url = path, .ringFrames = 1024});
    constexpr int count = 300;
    constexpr int blocks = 12;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<double> out = render(*recorder, 1, count);
        for (int i = 0; i < count; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], rampAt(0, b * count + i)) << b;
        waitForDrain(*recorder, std::int64_t{b + 1} * count);  // room for the next block
    }
    EXPECT_EQ(recorder->droppedFrames(), 0);
    recorder->close();
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, blocks * count);
    for (std::int64_t k = 0; k < blocks * count; ++k) {
        ASSERT_EQ(file.samples[static_cast<std::size_t>(2 * k)], static_cast<float>(rampAt(0, k))) << k;
        ASSERT_EQ(file.samples[static_cast<std::size_t>(2 * k + 1)], static_cast<float>(rampAt(1, k))) << k;
    }
}

// ---- Short sources -----------------------------------------------------------

TEST_F(DiskOutTest, MissingSourceChannelsRecordSilence) {
    auto none = TestSource::constant(0.7);
    none->returns = TestSource::Returns::noChannel;
    auto mono = record({.source = none, .url = folder / "none.wav"});
    auto stereo = record({.source = TestSource::constant(0.7), .channelCount = 2, .url = folder / "two.wav"});
    EXPECT_EQ(render(*mono)[0], 0.0);
    render(*stereo);
    mono->close();
    stereo->close();
    for (float s : readBack(folder / "none.wav").samples) ASSERT_EQ(s, 0.0f);
    const ReadBack two = readBack(folder / "two.wav");
    ASSERT_EQ(two.info.frames, 512);
    for (std::size_t k = 0; k < 512; ++k) {
        ASSERT_EQ(two.samples[2 * k], 0.7f);
        ASSERT_EQ(two.samples[2 * k + 1], 0.0f);
    }
}

TEST_F(DiskOutTest, ShortChannelsReadZeroPastTheirEnd) {
    auto source = TestSource::constant(0.25, 2);
    source->returnsAtMost = 100;
    auto recorder = record({.source = source, .channelCount = 2, .url = folder / "short.wav"});
    render(*recorder);
    recorder->close();
    const ReadBack file = readBack(folder / "short.wav");
    ASSERT_EQ(file.info.frames, 512);
    for (std::size_t k = 0; k < 512; ++k) {
        const float expected = k < 100 ? 0.25f : 0.0f;
        ASSERT_EQ(file.samples[2 * k], expected) << k;
        ASSERT_EQ(file.samples[2 * k + 1], expected) << k;
    }
}

// ---- Errors ------------------------------------------------------------------

TEST_F(DiskOutTest, CompressedFormatsAreRefusedAndCreateNoFile) {
    for (AudioFileFormat format : {AudioFileFormat::aacHigh, AudioFileFormat::aacMedium, AudioFileFormat::alac}) {
        const auto path = folder / "compressed.m4a";
        try {
            record({.source = 0.0, .url = path, .format = format});
            ADD_FAILURE() << "no error for " << brellin::audioFileFormatName(format);
        } catch (const DiskOutError& error) {
            EXPECT_EQ(error.kind(), DiskOutError::Kind::compressedFormatNotSupported);
            EXPECT_EQ(error.format(), format);
        }
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST_F(DiskOutTest, UncreatableFilesThrowTheWritersErrors) {
    const auto path = folder / "no-such-folder" / "x.wav";
    try {
        record({.source = 0.0, .url = path, .format = AudioFileFormat::wavFloat32});
        ADD_FAILURE() << "no error";
    } catch (const DiskOutError& error) {
        EXPECT_EQ(error.kind(), DiskOutError::Kind::cannotCreateFile);
        EXPECT_NE(error.status(), 0);
    }
    EXPECT_THROW(record({.source = 0.0, .url = path, .format = AudioFileFormat::rf64Int24}), brellin::RF64WriterError);
}

TEST_F(DiskOutTest, OneFailedWriteSetsWriteErrorAndLaterChunksAreWritten) {
    const auto path = folder / "fail.wav";
    auto recorder = record({.source = rampSource(1), .url = path});
    recorder->failNextWritesForTesting(1);
    render(*recorder);
    waitForDrain(*recorder, 512);
    EXPECT_TRUE(recorder->writeError());
    render(*recorder);
    recorder->close();
    EXPECT_TRUE(recorder->writeError());
    const ReadBack file = readBack(path);
    ASSERT_EQ(file.info.frames, 512);
    EXPECT_EQ(file.samples[0], static_cast<float>(rampAt(0, 512)));
}

TEST_F(DiskOutTest, ADiskThatFillsSetsWriteErrorAndKeepsWhatWasWritten) {
    const auto path = folder / "full.wav";
    auto recorder = record({.source = rampSource(1), .url = path});
    {
        FileSizeLimit limit(32 * 1024);  // room for about 15 blocks of mono float
        int blocks = 0;
        while (!recorder->writeError() && blocks < 64) {
            const std::vector<double> out = render(*recorder);
            for (int i = 0; i < 512; ++i) {
                ASSERT_EQ(out[static_cast<std::size_t>(i)], rampAt(0, std::int64_t{512} * blocks + i));
            }
            ++blocks;
            waitForDrain(*recorder, std::int64_t{512} * blocks);
        }
        EXPECT_TRUE(recorder->writeError());
        EXPECT_GT(blocks, 4);
        EXPECT_LT(blocks, 64);
        recorder->close();
    }
    const ReadBack file = readBack(path);
    EXPECT_GT(file.info.frames, 512);
    for (std::int64_t k = 0; k < file.info.frames; ++k) {
        ASSERT_EQ(file.samples[static_cast<std::size_t>(k)], static_cast<float>(rampAt(0, k))) << k;
    }
}

// ---- Size cap ----------------------------------------------------------------

TEST_F(DiskOutTest, TheChunkThatWouldCrossTheWavCapIsDroppedWhole) {
    constexpr std::int64_t capFrames = 536870783;  // stereo float: 8 bytes a frame
    const auto path = folder / "cap.wav";
    auto recorder = record({.source = rampSource(2), .channelCount = 2, .url = path});
    recorder->setWriterPausedForTesting(true);
    recorder->presetFramesWrittenForTesting(capFrames - 512);
    render(*recorder);  // ends exactly on the cap
    recorder->setWriterPausedForTesting(false);
    waitForDrain(*recorder, 512);
    EXPECT_FALSE(recorder->fileTooLarge());
    render(*recorder);  // one frame over would already cross it
    waitForDrain(*recorder, 1024);
    EXPECT_TRUE(recorder->fileTooLarge());
    render(*recorder);
    waitForDrain(*recorder, 1536);
    recorder->close();
    EXPECT_TRUE(recorder->fileTooLarge());
    EXPECT_FALSE(recorder->writeError());
    EXPECT_EQ(readBack(path).info.frames, 512);
}

TEST_F(DiskOutTest, UncappedContainersNeverSetFileTooLarge) {
    for (AudioFileFormat format : {AudioFileFormat::cafFloat32, AudioFileFormat::rf64Float32, AudioFileFormat::rf64Int24}) {
        auto recorder = record({.source = rampSource(2), .channelCount = 2, .url = folder / "big", .format = format});
        recorder->setWriterPausedForTesting(true);
        recorder->presetFramesWrittenForTesting(std::int64_t{1} << 40);
        recorder->setWriterPausedForTesting(false);
        render(*recorder);
        recorder->close();
        EXPECT_FALSE(recorder->fileTooLarge()) << brellin::audioFileFormatName(format);
        EXPECT_EQ(readBack(folder / "big").info.frames, 512);
    }
}

// ---- Conformance -------------------------------------------------------------

FUZZMOOR_CONFORMANCE_ROW(DiskOutAudio) {
    ConformanceRow row;
    row.name = "DiskOut.Audio";
    row.make = [](GeneratorHarness&) {
        static TempFolder folder;
        static int made = 0;
        return DiskOut::Audio::make({.source = std::make_shared<brellin::ConstantGeneratorInput>(0.5),
                                     .channelCount = 2,
                                     .url = folder / ("conformance-" + std::to_string(++made) + ".wav")});
    };
    row.rateClass = RateClass::audio;
    row.outputChannels = 2;
    row.markers = rootRegistering;
    return row;
}

}  // namespace
}  // namespace fuzzmoor::test
