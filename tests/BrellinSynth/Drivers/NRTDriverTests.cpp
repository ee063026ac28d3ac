// Offline renders checked by their files: block counts, the samples written,
// the duration and size checks made before any file exists, the whole-file
// write, trigger delivery between blocks and the release drain during a render.
#include "BrellinSynth/Drivers/NRTDriverError.h"
#include "BrellinSynth/Drivers/OfflineDriver.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "Platform/FlushToZero.h"
#include "tests/BrellinSynth/Drivers/NRTTestSupport.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StubAudioDriver.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Turns an expected exception into a returned value, so a test can go on to compare it and then
// look at the folder and the engine. If nothing is thrown, the test is marked failed but not
// aborted, and writeFailed(0) merely gives the function something to return. An exception of
// another type passes through to GoogleTest.
NRTDriverError startExpectingFailure(SynthesisEngine& engine) {
    try {
        engine.start();
    } catch (const NRTDriverError& error) {
        return error;
    }
    ADD_FAILURE() << "start() did not throw NRTDriverError";
    return NRTDriverError::writeFailed(0);
}

// Asks for 0.05 s, which at 44100 Hz is 2205 frames, or about 4.3 blocks of 512. The file
// therefore runs to the end of the fifth block, and the extra 355 frames hold rendered signal
// rather than padding.
TEST(NRTDriverTest, RendersWholeBlocksAndTheFileHoldsTheRenderedSamples) {
    TempFolder folder;
    const auto path = folder / "render.caf";
    NRTRig rig(std::make_unique<NRTDriver>(path, 0.05, AudioFileFormat::cafFloat32));
    rig.engine->add(std::make_shared<ClockSignal>(2, testSignal));

    rig.engine->start();

    // ceil(2205 / 512) = 5 blocks, all inside start().
    EXPECT_EQ(rig.engine->elapsedSamples(), 5 * 512);
    // start() returns with the render finished, yet the engine still counts as running until
    // stop() is called.
    EXPECT_TRUE(rig.engine->isRunning());
    const SoundFileContents file = readSoundFile(path);
    ASSERT_EQ(file.status, 0);
    EXPECT_EQ(file.info.frames, 2560);
    EXPECT_EQ(file.info.sampleRate, 44100.0);
    ASSERT_EQ(file.info.channels, 2);
    // Float samples go through the file unchanged, so they are compared exactly. ASSERT ends the
    // test at the first mismatch instead of reporting up to 5120 of them.
    for (std::int64_t f = 0; f < 2560; ++f)
        for (int c = 0; c < 2; ++c) ASSERT_EQ(file.at(f, c), testSignal(c, f)) << "frame " << f << " channel " << c;
    // Listing the whole folder, rather than checking that the target exists, is what would reveal
    // a leftover from the write.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"render.caf"}) << "no temporary file left";
}

// One row of the format suite: the encoding given to the driver, the name to write under, and the
// largest error allowed on reading back.
struct FormatCase {
    AudioFileFormat format;
    const char* fileName;
    float tolerance;  // one quantisation step for the integer encodings
};

// GoogleTest prints a parameter through this operator when a case fails; without it the struct
// would show up as raw bytes.
std::ostream& operator<<(std::ostream& out, const FormatCase& c) { return out << audioFileFormatName(c.format); }

class NRTDriverFormatTest : public ::testing::TestWithParam<FormatCase> {};

// Renders the same five blocks as the exact test above, once per format, so a difference between
// formats can come only from how the samples are encoded.
TEST_P(NRTDriverFormatTest, EveryWritableFormatReadsBackAsRendered) {
    const FormatCase& c = GetParam();
    TempFolder folder;
    const auto path = folder / c.fileName;
    NRTRig rig(std::make_unique<NRTDriver>(path, 0.05, c.format));
    rig.engine->add(std::make_shared<ClockSignal>(2, testSignal));
    rig.engine->start();

    const SoundFileContents file = readSoundFile(path);
    ASSERT_EQ(file.status, 0) << platform::soundFileErrorText(file.status);
    ASSERT_EQ(file.info.frames, 2560);
    ASSERT_EQ(file.info.channels, 2);
    EXPECT_EQ(file.info.sampleRate, 44100.0);
    // The largest error over both channels is gathered first and judged once, so a format that is
    // off everywhere gives one failure with its worst value.
    float worst = 0.0f;
    for (std::int64_t f = 0; f < 2560; ++f)
        for (int ch = 0; ch < 2; ++ch) worst = std::max(worst, std::fabs(file.at(f, ch) - testSignal(ch, f)));
    EXPECT_LE(worst, c.tolerance);
}

// Float formats must match exactly. A 16-bit sample may be off by 1/32767, about 3.1e-5, and a
// 24-bit one by 1/8388607, about 1.2e-7. The wav and rf64 rows share the .wav extension, so the
// container has to follow from the format argument and not from the file name.
INSTANTIATE_TEST_SUITE_P(
    Formats, NRTDriverFormatTest,
    ::testing::Values(FormatCase{AudioFileFormat::wavFloat32, "out.wav", 0.0f},
                      FormatCase{AudioFileFormat::wavInt16, "out16.wav", 1.0f / 32767.0f},
                      FormatCase{AudioFileFormat::wavInt24, "out24.wav", 1.0f / 8388607.0f},
                      FormatCase{AudioFileFormat::aiffFloat32, "out.aiff", 0.0f},
                      FormatCase{AudioFileFormat::cafFloat32, "out.caf", 0.0f},
                      FormatCase{AudioFileFormat::rf64Float32, "out64.wav", 0.0f},
                      FormatCase{AudioFileFormat::rf64Int24, "out64-24.wav", 1.0f / 8388607.0f}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        // The format's name becomes part of the test's name. GoogleTest requires these to be
        // unique and made of letters, digits and underscores, so a second row with the same format
        // would need a different naming scheme.
        return std::string(audioFileFormatName(info.param.format));
    });

// Every third frame is NaN, with 0.5 and -0.5 between, so the test shows both that NaN is written
// as zero and that its neighbours keep their values. Integer encodings have no way to store a NaN,
// so it has to be replaced before conversion.
TEST(NRTDriverTest, NaNBecomesSilenceInIntegerFiles) {
    auto signal = [](int, std::int64_t t) {
        return t % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (t % 3 == 1 ? 0.5f : -0.5f);
    };
    for (const AudioFileFormat format : {AudioFileFormat::wavInt16, AudioFileFormat::wavInt24,
                                         AudioFileFormat::rf64Int24}) {
        SCOPED_TRACE(audioFileFormatName(format));
        TempFolder folder;
        // 0.01 s is 441 frames, which rounds up to a single block of 512.
        NRTRig rig(std::make_unique<NRTDriver>(folder / "nan.wav", 0.01, format));
        rig.engine->add(std::make_shared<ClockSignal>(2, signal));
        rig.engine->start();
        const SoundFileContents file = readSoundFile(folder / "nan.wav");
        ASSERT_EQ(file.status, 0);
        ASSERT_EQ(file.info.frames, 512);
        // The margin of 1e-4 covers the coarsest encoding here, whose 16-bit step is about 3.1e-5,
        // and is still far smaller than the gap between 0 and 0.5.
        for (std::int64_t f = 0; f < 512; ++f)
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(file.at(f, c), f % 3 == 0 ? 0.0f : signal(c, f), 1e-4) << "frame " << f;
    }
}

// A duration of zero is a valid job of zero blocks, unlike a negative one. The clock stays at 0,
// but the file must still open and state its channel count and rate. The name ends in .wav even
// for the CAF case, since the format argument decides the container.
TEST(NRTDriverTest, ZeroDurationWritesAValidEmptyFile) {
    for (const AudioFileFormat format : {AudioFileFormat::cafFloat32, AudioFileFormat::wavInt16,
                                         AudioFileFormat::rf64Float32}) {
        SCOPED_TRACE(audioFileFormatName(format));
        TempFolder folder;
        const auto path = folder / "empty.wav";
        NRTRig rig(std::make_unique<NRTDriver>(path, 0.0, format));
        rig.engine->start();
        EXPECT_EQ(rig.engine->elapsedSamples(), 0);
        const SoundFileContents file = readSoundFile(path);
        ASSERT_EQ(file.status, 0);
        EXPECT_EQ(file.info.frames, 0);
        EXPECT_EQ(file.info.channels, 2);
        EXPECT_EQ(file.info.sampleRate, 44100.0);
    }
}

// Each row holds the complete expected error, so the comparison covers the values it carries as
// well as its kind.
TEST(NRTDriverTest, RefusedJobsCreateNoFileAndLeaveTheEngineStartable) {
    struct Case {
        const char* name;
        double duration;
        AudioFileFormat format;
        NRTDriverError expected;
    };
    // The 12 h row works out as 43200 s * 48000 = 2073600000 frames, already a whole number of
    // 512-frame blocks. Two channels of 2 bytes make that 8294400000 bytes, against a cap of
    // 4294966271. The 1e300 row is finite but gives a block count that no 64-bit integer can hold,
    // so it is refused as a duration and not as a size.
    const std::vector<Case> cases{
        {"negative", -1.0, AudioFileFormat::cafFloat32, NRTDriverError::invalidDuration(-1.0)},
        {"infinite", infinity, AudioFileFormat::cafFloat32, NRTDriverError::invalidDuration(infinity)},
        {"minus infinite", -infinity, AudioFileFormat::wavFloat32, NRTDriverError::invalidDuration(-infinity)},
        {"more blocks than 64 bits", 1e300, AudioFileFormat::rf64Float32, NRTDriverError::invalidDuration(1e300)},
        {"12 h of stereo wavInt16", 12 * 3600.0, AudioFileFormat::wavInt16,
         NRTDriverError::fileTooLargeForContainer(8294400000, 4294966271)},
        {"aacHigh", 1.0, AudioFileFormat::aacHigh, NRTDriverError::unsupportedFormatOnPlatform(AudioFileFormat::aacHigh)},
        {"aacMedium", 1.0, AudioFileFormat::aacMedium,
         NRTDriverError::unsupportedFormatOnPlatform(AudioFileFormat::aacMedium)},
        {"alac", 1.0, AudioFileFormat::alac, NRTDriverError::unsupportedFormatOnPlatform(AudioFileFormat::alac)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that finding it empty afterwards says something about
        // this case alone.
        TempFolder folder;
        NRTRig rig(std::make_unique<NRTDriver>(folder / "job.m4a", c.duration, c.format),
                   {.sampleRate = 48000.0, .blockSize = 512, .outputs = 2});
        const NRTDriverError error = startExpectingFailure(*rig.engine);
        EXPECT_EQ(error, c.expected) << error.what();
        EXPECT_TRUE(folderEntries(folder.path()).empty());
        EXPECT_FALSE(rig.engine->isRunning());
        // A refusal during start() has to bring the engine back to idle; if it stayed half
        // started, a later start() could not be relied on.
        EXPECT_EQ(rig.engine->currentState(), SynthesisEngineState::idle());
    }

    TempFolder folder;
    // NaN is handled outside the table because it compares unequal even to itself: the kind is
    // compared, and the duration it carries is tested with isnan.
    NRTRig rig(std::make_unique<NRTDriver>(folder / "nan.caf", nan, AudioFileFormat::cafFloat32));
    const NRTDriverError error = startExpectingFailure(*rig.engine);
    EXPECT_EQ(error.kind(), NRTDriverError::Kind::invalidDuration);
    EXPECT_TRUE(std::isnan(error.duration()));
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

TEST(NRTDriverTest, TheSizeCapIsCheckedOnTheProjectedBytes) {
    // 12 h of stereo at 48 kHz in blocks of 512: 4050000 blocks, 2073600000 frames.
    EXPECT_EQ(NRTDriver::planRender(12 * 3600.0, 48000.0, 512, 2, AudioFileFormat::rf64Int24).projectedBytes,
              12441600000);
    EXPECT_EQ(NRTDriver::planRender(12 * 3600.0, 48000.0, 512, 2, AudioFileFormat::cafFloat32).projectedBytes,
              16588800000);
    const NRTDriver::RenderPlan plan =
        NRTDriver::planRender(12 * 3600.0, 48000.0, 512, 2, AudioFileFormat::rf64Float32);
    EXPECT_EQ(plan.blockCount, 4050000);
    EXPECT_EQ(plan.frameTotal, 2073600000);

    // The cap is inclusive: mono float in blocks of one frame at 1 Hz, so the
    // duration counts frames of 4 bytes.
    for (const AudioFileFormat capped : {AudioFileFormat::wavFloat32, AudioFileFormat::aiffFloat32}) {
        // 1073741567 frames * 4 bytes = 4294966268, which is 3 bytes under the cap. One more frame
        // gives 4294966272, one byte over it, and must be refused.
        EXPECT_EQ(NRTDriver::planRender(1073741567, 1.0, 1, 1, capped).projectedBytes, 4294966268);
        try {
            NRTDriver::planRender(1073741568, 1.0, 1, 1, capped);
            ADD_FAILURE() << "one frame past the cap was accepted";
        } catch (const NRTDriverError& error) {
            EXPECT_EQ(error, NRTDriverError::fileTooLargeForContainer(4294966272, 4294966271));
        }
    }
    // 3 bytes a sample for wavInt24: 1431655423 frames fit, 1431655424 do not.
    EXPECT_EQ(NRTDriver::planRender(1431655423, 1.0, 1, 1, AudioFileFormat::wavInt24).projectedBytes, 4294966269);
    EXPECT_THROW(NRTDriver::planRender(1431655424, 1.0, 1, 1, AudioFileFormat::wavInt24), NRTDriverError);

    // A product past 64 bits saturates rather than wrapping into an acceptable size.
    try {
        // 1e14 s * 48000 = 4.8e18 frames, which still fits in 64 bits, so the duration passes.
        // Only the step to bytes, with 8 channels of 4 bytes, reaches about 1.5e20 and overflows.
        // The error must then report the largest 64-bit value.
        NRTDriver::planRender(1e14, 48000.0, 1, 8, AudioFileFormat::wavFloat32);
        ADD_FAILURE() << "an overflowing projection was accepted";
    } catch (const NRTDriverError& error) {
        EXPECT_EQ(error.projectedBytes(), std::numeric_limits<std::int64_t>::max());
    }
    // Negative zero is zero.
    EXPECT_EQ(NRTDriver::planRender(-0.0, 48000.0, 512, 2, AudioFileFormat::wavInt16).blockCount, 0);
}

TEST(NRTDriverTest, AFailedRenderKeepsTheTargetAndLeavesNoTemporaryFile) {
    TempFolder folder;
    // A target the finished file cannot be renamed over: a folder with something in it.
    const auto target = folder / "busy";
    std::filesystem::create_directory(target);
    { std::ofstream(target / "keep.txt") << "kept"; }

    NRTRig rig(std::make_unique<NRTDriver>(target, 0.05, AudioFileFormat::wavInt16));
    const NRTDriverError error = startExpectingFailure(*rig.engine);
    // The kind shows how far the job got: writeFailed means that the output could be created and
    // that the failure came later, when putting it in place of the target.
    EXPECT_EQ(error.kind(), NRTDriverError::Kind::writeFailed);
    EXPECT_NE(error.status(), 0);
    // The target and its content are as before, and the unfinished output next to it has been
    // removed.
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"busy"});
    EXPECT_EQ(folderEntries(target), std::vector<std::string>{"keep.txt"});

    // The parent folder does not exist and the driver does not make it, so this job fails at
    // creating the file, under a different kind from the one above.
    NRTRig nowhere(std::make_unique<NRTDriver>(folder / "missing" / "out.wav", 0.05, AudioFileFormat::wavFloat32));
    const NRTDriverError createError = startExpectingFailure(*nowhere.engine);
    EXPECT_EQ(createError.kind(), NRTDriverError::Kind::cannotCreateFile);
    EXPECT_NE(createError.status(), 0);
}

TEST(NRTDriverTest, WithItsEngineGoneStartMakesNoFile) {
    // The driver refers to its engine weakly: set up on an engine that is
    // then destroyed, it has nothing to render.
    TempFolder folder;
    DrainedMainExecutor main;
    NRTDriver driver(folder / "orphan.caf", 1.0, AudioFileFormat::cafFloat32);
    {
        // This engine has its own driver and is running when the driver under test is set up on it
        // by hand. The inner block holds the test's only reference to the engine, so leaving it
        // lets the engine go while the driver lives on.
        auto engine = SynthesisEngine::make(applicationConfig());
        engine->start();
        driver.setup(*engine);
        engine->stop();
    }
    // A driver whose engine has gone treats start() as nothing to do: it neither throws nor leaves
    // an empty file behind.
    EXPECT_NO_THROW(driver.start());
    EXPECT_TRUE(folderEntries(folder.path()).empty());
}

// The path first holds plain text, then a first render, then a second. Only the second may remain:
// 512 frames and not 1024 shows that nothing was appended.
TEST(NRTDriverTest, ASecondStartRendersAgainOverTheFirstFile) {
    TempFolder folder;
    const auto path = folder / "again.wav";
    {
        std::ofstream old(path);
        old << "an older file";
    }
    NRTRig rig(std::make_unique<NRTDriver>(path, 0.01, AudioFileFormat::wavFloat32));
    float level = 0.25f;
    rig.engine->start();
    // The engine is still running after a finished render, so it is stopped before the synthesizer
    // is added and the next render begins.
    rig.engine->stop();
    rig.engine->add(std::make_shared<ClockSignal>(2, [&](int, std::int64_t) { return level; }));
    // The signal captures level by reference and reads it while rendering, so the file must hold
    // 0.5 and not the 0.25 that was current when the synthesizer was added.
    level = 0.5f;
    rig.engine->start();

    const SoundFileContents file = readSoundFile(path);
    ASSERT_EQ(file.status, 0);
    ASSERT_EQ(file.info.frames, 512);
    EXPECT_EQ(file.samples, std::vector<float>(1024, 0.5f));
    // The clock counts from zero again on the second start; a clock that carried on would read
    // 1024 after two renders of one block.
    EXPECT_EQ(rig.engine->elapsedSamples(), 512);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string>{"again.wav"});
}

TEST(NRTDriverTest, TheBlockLoopAllocatesNothing) {
    // Everything a render needs is made in setup. The counts are read from
    // inside the render, at the start of its second block and of its last,
    // so the engine's thread handshakes in setup and teardown (whose lock and
    // wait counts follow how the threads happen to meet) stay outside: every
    // block in between, file writes included, must count nothing at all.
    constexpr int blocks = 200;
    for (const AudioFileFormat format : {AudioFileFormat::cafFloat32, AudioFileFormat::wavInt24,
                                         AudioFileFormat::rf64Int24}) {
        SCOPED_TRACE(audioFileFormatName(format));
        TempFolder folder;
        NRTRig rig(std::make_unique<NRTDriver>(folder / "a.wav", blocks * 512 / 44100.0, format,
                                               std::nullopt));
        std::optional<AllocationCounts> atSecondBlock;
        std::optional<AllocationCounts> atLastBlock;
        // The probe sits in the signal itself, so it runs in the middle of the render. Channel 0
        // at t = 512 marks the second block, and t = 199 * 512 = 101888 marks the last, which
        // leaves 198 blocks between the two readings.
        rig.engine->add(std::make_shared<ClockSignal>(2, [&](int channel, std::int64_t t) {
            if (channel == 0 && t == 512) atSecondBlock = AllocationGuard::counts();
            if (channel == 0 && t == (blocks - 1) * 512) atLastBlock = AllocationGuard::counts();
            return testSignal(channel, t);
        }));
        AllocationGuard guard;
        guard.dismiss();
        rig.engine->start();
        // ASSERT is needed here, since the next line dereferences both optionals and reading an
        // empty one is undefined.
        ASSERT_TRUE(atSecondBlock && atLastBlock) << "the render did not reach its last block";
        EXPECT_EQ(*atSecondBlock, *atLastBlock);
    }
}

/// Notes whether its renders flush denormals, and adds 1e-40 (a normal
/// double, a subnormal float) to output bus 0.
class FlushProbe final : public Synthesizer {
public:
    // The mode is read inside evaluate() because it belongs to the thread and the moment of
    // rendering; reading it from the test would show the caller's mode.
    void evaluate(const SynthGraph& graph, int count) override {
        flushing.store(platform::isFlushToZeroEnabled());
        float* out = graph.engine->audioBus(0) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += static_cast<float>(tiny);
    }
    std::atomic<bool> flushing{false};
    // Volatile makes the narrowing to float happen at run time. A compiler that folded it in
    // advance would not apply the flush mode, and the subnormal would reach the bus whatever the
    // mode was.
    volatile double tiny = 1e-40;
};

// An offline render runs on its caller's thread as a device's callback runs:
// denormals flushed, so the file holds the zeros the device would have played
// rather than subnormals, and the caller computes afterwards as before.
TEST(NRTDriverTest, BlocksRenderWithDenormalsFlushedAndTheCallerGetsItsModesBack) {
    // Both starting modes are needed: a driver that simply switched flushing off after the render
    // would pass the first case and fail the second.
    for (const bool flushingBefore : {false, true}) {
        SCOPED_TRACE(flushingBefore ? "caller flushing" : "caller not flushing");
        TempFolder folder;
        const auto path = folder / "tiny.wav";
        NRTRig rig(std::make_unique<NRTDriver>(path, 512 / 44100.0, AudioFileFormat::wavFloat32));
        auto probe = std::make_shared<FlushProbe>();
        rig.engine->add(probe);
        // Starts as the opposite of the expected value, so the check below cannot pass unless the
        // mode was really read after the render.
        bool flushingAfter = !flushingBefore;
        {
            // Engaged only when the caller is meant to be flushing already. Its destructor
            // restores the test thread's mode at the end of the block, so one case does not affect
            // the next.
            std::optional<platform::ScopedFlushToZero> caller;
            if (flushingBefore) caller.emplace();
            rig.engine->start();
            // Read while the caller's own scope is still open; after the closing brace it would
            // show what that scope restored, not what start() left.
            flushingAfter = platform::isFlushToZeroEnabled();
        }
        EXPECT_TRUE(probe->flushing.load());
        EXPECT_EQ(flushingAfter, flushingBefore);
        const SoundFileContents file = readSoundFile(path);
        ASSERT_EQ(file.status, 0);
        // Compared outside the caller's scope on purpose: with flushing on, a subnormal sample
        // could be treated as zero and compare equal.
        EXPECT_EQ(file.samples, std::vector<float>(2 * 512, 0.0f));
    }
}

// --- Triggers ---------------------------------------------------------------

/// Sends one trigger per block: id 7, value = the block's index.
class BlockTrigger final : public Synthesizer {
public:
    // evaluate() may be called for several stretches of one block, so only the call at offset 0
    // sends. The value is an integer division: at time 1024 with blocks of 512 it is 2. The event
    // is queued before the signal, so whoever the signal wakes finds it there.
    void evaluate(const SynthGraph& graph, int) override {
        if (graph.busOffset != 0) return;
        SynthesisEngine& engine = SynthesisEngine::rendering(graph);
        engine.triggerQueue().enqueue(
            TriggerEvent{7, static_cast<double>(engine.currentTime() / engine.blockSize()), engine.currentTime()});
        engine.signalTrigger();
    }
};

// A context type of the test's own, which a handler can recognise by dynamic_cast. It holds a
// shared reference, so the engine lives at least as long as the context.
class RecordingContext final : public TriggerContext {
public:
    explicit RecordingContext(std::shared_ptr<SynthesisEngine> engine) : _engine(std::move(engine)) {}
    const std::shared_ptr<SynthesisEngine>& engine() const override { return _engine; }

private:
    std::shared_ptr<SynthesisEngine> _engine;
};

TEST(NRTDriverTest, TriggerHandlersSeeEachBlocksTriggersBeforeTheNextBlock) {
    TempFolder folder;
    NRTRig rig(std::make_unique<NRTDriver>(folder / "t.caf", 10 * 512 / 44100.0, AudioFileFormat::cafFloat32));
    // The listener is left unstarted: during an offline render the driver delivers the triggers
    // itself, and a started listener is refused.
    auto listener = TriggerListener::make(rig.engine);
    struct Seen {
        double value;
        std::int64_t sampleTime;
        std::int64_t clockAtHandler;
        bool ownContext;
    };
    std::vector<Seen> seen;
    // Each call records the event's own time next to the engine's clock at that moment; the gap
    // between them shows how late the delivery was.
    listener->addHandler(7, [&](const TriggerEvent& event, TriggerContext& context) {
        seen.push_back({event.value, event.sampleTime, context.engine()->currentTime(),
                        dynamic_cast<RecordingContext*>(&context) != nullptr});
    });
    rig.driver->setTriggerListener(listener);
    rig.driver->setTriggerContextFactory(
        [](const std::shared_ptr<SynthesisEngine>& engine) { return std::make_unique<RecordingContext>(engine); });
    rig.engine->add(std::make_shared<BlockTrigger>());

    rig.engine->start();

    ASSERT_EQ(seen.size(), 10u);
    // For k = 3 the event has value 3 and time 1536, and the handler must see the clock at 2048. A
    // delivery put off to the end of the render would see 5120 for every event.
    for (std::size_t k = 0; k < seen.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(seen[k].value, static_cast<double>(k));
        EXPECT_EQ(seen[k].sampleTime, static_cast<std::int64_t>(k) * 512);
        // Handled right after its own block: the clock has moved by exactly one block.
        EXPECT_EQ(seen[k].clockAtHandler, static_cast<std::int64_t>(k + 1) * 512);
        EXPECT_TRUE(seen[k].ownContext);
    }
}

TEST(NRTDriverDeathTest, AStartedTriggerListenerIsRefused) {
    // The statement runs in a child process, so the folder, rig and listener are all built inside
    // it. It holds both setTriggerListener() and start(), so the test accepts a refusal from
    // either, as long as the message matches.
    EXPECT_DEATH(
        {
            TempFolder folder;
            NRTRig rig(std::make_unique<NRTDriver>(folder / "t.caf", 0.01, AudioFileFormat::cafFloat32));
            auto listener = TriggerListener::make(rig.engine);
            listener->start();
            rig.driver->setTriggerListener(listener);
            rig.engine->start();
        },
        "trigger listener is started");
}

// --- Release queues ---------------------------------------------------------

class Plain final : public Synthesizer {};

TEST(NRTDriverTest, RemovalsDuringALongRenderAreReleasedAsItGoes) {
    // A small event queue makes the free queue small too (64, plus 128 held
    // over): 600 replacements would overflow both without a drain.
    TempFolder folder;
    // 600 blocks of 64 frames, with one trigger in each. The first trigger finds nothing to
    // remove, so at most 599 removals can follow.
    NRTRig rig(std::make_unique<NRTDriver>(folder / "long.caf", 600 * 64 / 44100.0, AudioFileFormat::cafFloat32),
               {.sampleRate = 44100.0, .blockSize = 64, .outputs = 1, .inputs = 0, .eventQueueCapacity = 64});
    LogCapture log;
    auto listener = TriggerListener::make(rig.engine);
    std::vector<std::weak_ptr<Synthesizer>> removed;
    std::shared_ptr<Synthesizer> current;
    // Each block's trigger swaps the plain synthesizer for a new one.
    listener->addHandler(7, [&](const TriggerEvent&, TriggerContext& context) {
        SynthesisEngine& engine = *context.engine();
        if (current) {
            EXPECT_TRUE(engine.remove(current));
            // Stored as a weak pointer, so the test's own list does not keep the removed
            // synthesizer alive. It is taken before current is replaced, which drops the test's
            // last strong reference and leaves the release to the engine.
            removed.push_back(current);
        }
        current = std::make_shared<Plain>();
        engine.add(current);
    });
    rig.driver->setTriggerListener(listener);
    rig.driver->setTriggerContextFactory(
        [](const std::shared_ptr<SynthesisEngine>& engine) { return std::make_unique<RecordingContext>(engine); });
    rig.engine->add(std::make_shared<BlockTrigger>());

    rig.engine->start();

    // The bound is a little under 599; it makes sure that enough removals took place for the
    // checks below to mean something.
    ASSERT_GE(removed.size(), 590u);
    EXPECT_EQ(rig.engine->leakedReferenceCount(), 0u);
    // All but the last block's removal have already been let go of.
    std::size_t alive = 0;
    for (const auto& weak : removed) alive += weak.expired() ? 0 : 1;
    EXPECT_LE(alive, 1u);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(log.allLines().empty()) << log.allLines().front();
    current.reset();
}

// --- Suggestions --------------------------------------------------------------

TEST(NRTDriverTest, OfflineRendersComputeControlValuesEverySampleAndTheIdleDriverSuggestsNothing) {
    TempFolder folder;
    // No start() is needed here: the control block size is settled when the engine is made, from
    // what its driver suggests.
    NRTRig nrt(std::make_unique<NRTDriver>(folder / "x.caf", 0.0, AudioFileFormat::cafFloat32));
    EXPECT_EQ(nrt.engine->controlBlockSize(), 1);

    DrainedMainExecutor main;
    // With controlBlockSize unset, the value comes from the driver's suggestion if it has one and
    // otherwise from the block size: 1 for the offline render above, 256 here.
    SynthesisEngineConfig config{.blockSize = 256, .controlBlockSize = std::nullopt, .sampleRate = 48000.0,
                                 .numOutputChannels = 2, .numInputChannels = 0, .numAudioBuses = 8,
                                 .numControlBuses = 8, .eventQueueCapacity = 64, .maxEventsPerBlock = 16,
                                 .driver = std::make_unique<OfflineDriver>()};
    config.clock = main.sharedClock();
    // The configuration owns its driver through a unique_ptr, so it can only be moved into the
    // engine.
    auto engine = SynthesisEngine::make(std::move(config));
    EXPECT_EQ(engine->controlBlockSize(), 256);
    engine->start();
    EXPECT_TRUE(engine->isRunning());
    EXPECT_EQ(engine->currentTime(), 0) << "nothing renders";
    engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
