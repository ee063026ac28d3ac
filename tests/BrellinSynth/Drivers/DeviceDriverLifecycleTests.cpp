// The device driver started and stopped the way a player does it: setups
// that fail at every step, many starts and stops on the null device's own
// thread (stops landing in the middle of a render) and on the JACK server.
// What is checked is what is left behind: streams, pairs, ports, threads and
// file descriptors, and renders after stop.
#include "tests/BrellinSynth/Drivers/DeviceDriverRig.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/JackTestClient.h"

#include "Platform/Audio/NullAudioBackend.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using platform::AudioDeviceError;
using Script = platform::ScriptedAudioDeviceDirectory::Script;
using Device = platform::ScriptedAudioDeviceDirectory::Device;
using namespace std::chrono_literals;

// Counting the file descriptors opens the folder itself, which adds one entry to each count.
// Comparisons between two counts are unaffected, but a single count isn't the exact number held by
// the rest of the process.
std::size_t entriesIn(const char* folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}
// Linux keeps one entry per live thread of the process here, so a device thread that was never
// ended shows up in the count.
std::size_t threadCount() { return entriesIn("/proc/self/task"); }
std::size_t openFileCount() { return entriesIn("/proc/self/fd"); }

// Checks the condition before the time, so one that already holds returns at once. The limit is
// looked at only between two checks and can't interrupt a condition that blocks. Conditions are
// polled without a lock, so what they read from other threads has to be atomic.
template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

/// An output-only device and an input-only device as the defaults: an engine
/// with inputs and outputs gets them as a pair.
Script separateDevices(double outputRate) {
    Script script;
    Device output;
    output.id = 1;
    output.name = "Output Only";
    output.outputChannels = 2;
    output.nominalRate = outputRate;
    // The output can't be switched, so its rate decides how far a setup gets: 44100 stops at the
    // rate check, while 48000 passes it and lets a later step fail.
    output.rateSettable = false;
    Device input;
    input.id = 2;
    input.name = "Input Only";
    input.inputChannels = 2;
    script.devices = {output, input};
    script.defaultOutput = 1;
    script.defaultInput = 2;
    return script;
}

TEST(CoreAudioDriverLifecycleTest, ASetupOrStartThatFailsLeavesNoStreamOrPairAndTheNextStartPlays) {
    struct Case {
        const char* name;
        // Prepares one failure on a rig that is already built but not started. Changes to the
        // script stay until they are replaced, whereas failNext is used up by the call it fails.
        std::function<void(DeviceDriverRig&)> breakIt;
        CoreAudioError expected;
    };
    // The cases fail at different depths: finding a device, reading the default, checking the
    // rate, opening the stream and starting it. The later ones appear both with a single device
    // and with a pair, because only a pair leaves a second thing to be released.
    const Case cases[] = {
        {"no device at all",
         [](DeviceDriverRig& rig) { rig.directory->setScript({}); },
         CoreAudioError::componentNotFound()},
        {"the default output cannot be read",
         [](DeviceDriverRig& rig) {
             Script script = platform::SteppingAudioBackend::defaultScript();
             script.defaultOutputStatus = -5;
             rig.directory->setScript(script);
         },
         CoreAudioError::deviceSetupFailed("Failed to query default output device: OSStatus -5")},
        {"the pair's output runs at another rate",
         [](DeviceDriverRig& rig) { rig.directory->setScript(separateDevices(44100.0)); },
         CoreAudioError::sampleRateMismatch(48000.0, 44100.0)},
        {"the pair's stream is refused",
         [](DeviceDriverRig& rig) {
             rig.directory->setScript(separateDevices(48000.0));
             rig.backend->failNext(AudioDeviceError::Stage::open, platform::AudioDeviceStatus::invalidParameter);
         },
         CoreAudioError::streamFormatFailed(platform::AudioDeviceStatus::invalidParameter)},
        {"the stream is refused",
         [](DeviceDriverRig& rig) {
             rig.backend->failNext(AudioDeviceError::Stage::open, platform::AudioDeviceStatus::driverError);
         },
         CoreAudioError::instantiationFailed(platform::AudioDeviceStatus::driverError)},
        {"the start is refused",
         [](DeviceDriverRig& rig) {
             rig.backend->failNext(AudioDeviceError::Stage::start, platform::AudioDeviceStatus::systemError);
         },
         CoreAudioError::startFailed(platform::AudioDeviceStatus::systemError)},
        {"the pair's start is refused",
         [](DeviceDriverRig& rig) {
             rig.directory->setScript(separateDevices(48000.0));
             rig.backend->failNext(AudioDeviceError::Stage::start, platform::AudioDeviceStatus::systemError);
         },
         CoreAudioError::startFailed(platform::AudioDeviceStatus::systemError)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDriverRig rig;
        c.breakIt(rig);
        try {
            rig.engine->start();
            ADD_FAILURE() << "the start succeeded";
        } catch (const CoreAudioError& error) {
            EXPECT_EQ(error, c.expected) << error.what();
        }
        // An idle engine holds no device: another program may take it.
        EXPECT_EQ(rig.backend->openStreams(), 0);
        // Three traces are checked because each can be left alone: a stream open in the backend, a
        // stream the driver still believes it has, and a pair that outlives its stream.
        EXPECT_FALSE(rig.driver->hasStream());
        EXPECT_EQ(rig.driver->aggregateDeviceID(), 0u) << "no pair is open";

        // Mended, the same engine plays.
        rig.directory->setScript(platform::SteppingAudioBackend::defaultScript());
        // Uses the same engine and driver as the failed start, so anything kept from that attempt
        // would get in the way here.
        ASSERT_NO_THROW(rig.engine->start());
        rig.engine->add(std::make_shared<ConstantWriter>(0, 0.5f));
        rig.step(512);
        // Looks at the last frame of the second block, so the period has to be filled to its end.
        EXPECT_EQ(rig.step(512)[0][511], 0.5f);
        rig.engine->stop();
        EXPECT_EQ(rig.backend->openStreams(), 0);
    }
}

TEST(CoreAudioDriverLifecycleTest, PeriodsAboveAndBelowTheBlockWithOrWithoutDeviceBuffersPlayEveryFrame) {
    // Device periods against the engine's block of 512, with the largest
    // period the device promises above and below the block; a device may
    // also hand over no input or no output arrays at all.
    struct Case {
        const char* name;
        std::uint32_t maxPeriod;
        // One round steps through the whole list. The first case adds up to 128 + 100 + 1 + 128 +
        // 37 = 394 frames, so 40 rounds make 15760, of which at least 15760 - 1024 = 14736 have to
        // sound.
        std::vector<std::uint32_t> periods;
        bool deviceInput;
        bool deviceOutput;
    };
    const Case cases[] = {
        {"max period below the block", 128, {128, 100, 1, 128, 37}, true, true},
        {"max period of one frame", 1, {1}, true, true},
        {"max period far above the block", 8192, {8192, 512, 5000, 1}, true, true},
        {"no input arrays", 128, {128, 100}, false, true},
        {"no output arrays", 128, {128, 100}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceDriverRig rig;
        rig.backend->setMaxPeriodFrames(c.maxPeriod);
        rig.engine->start();
        rig.engine->add(std::make_shared<ConstantWriter>(0, 0.5f));
        // Copies the first input bus to output 1, so the input's 0.25 can be counted there apart
        // from the writer's 0.5 on output 0.
        rig.engine->add(std::make_shared<BusCopier>(rig.engine->numOutputChannels(), 1, 1, 1.0f));
        // A constant input makes every echoed frame recognisable whatever its delay. Both this
        // buffer and the outputs hold 8192 frames, the longest period in the table.
        std::vector<float> in(8192, 0.25f);
        std::vector<std::vector<float>> out(2, std::vector<float>(8192, 9.0f));
        std::uint64_t frames = 0;
        std::uint64_t sounding = 0;
        std::uint64_t echoed = 0;
        for (int round = 0; round < 40; ++round) {
            for (const std::uint32_t period : c.periods) {
                // Refilled before every callback. Otherwise samples of an earlier, longer period
                // would be counted as sounding or be taken for writes past the end of this one.
                std::fill(out[0].begin(), out[0].end(), 9.0f);
                std::fill(out[1].begin(), out[1].end(), 9.0f);
                std::vector<const float*> inPtrs;
                // Leaving the list empty stands for a device that hands over no arrays in that
                // direction; the step still has to succeed.
                if (c.deviceInput) inPtrs.push_back(in.data());
                std::vector<float*> outPtrs;
                if (c.deviceOutput) outPtrs = {out[0].data(), out[1].data()};
                ASSERT_TRUE(rig.backend->step(period, inPtrs, outPtrs));
                frames += period;
                for (std::uint32_t k = 0; k < period; ++k) {
                    sounding += out[0][k] == 0.5f ? 1 : 0;
                    echoed += out[1][k] == 0.25f ? 1 : 0;
                }
                if (c.deviceOutput) {
                    for (std::size_t k = period; k < out[0].size(); ++k)
                        ASSERT_EQ(out[0][k], 9.0f) << "written past the period at " << k;
                }
                // Checked in every case, also without output arrays: the engine's clock has to
                // follow the device's frames even when nobody can hear the result.
                const std::int64_t drift = rig.engine->elapsedSamples() - static_cast<std::int64_t>(frames);
                ASSERT_LE(std::llabs(drift), 512) << "after " << frames << " frames";
            }
        }
        if (c.deviceOutput) {
            // All but the adapter's latency and the first block sounds.
            EXPECT_GE(sounding + 2 * 512, frames);
            // The echo passes through the input side as well as the output side, so it is allowed
            // one more block than the writer. In the first case at least 15760 - 1536 = 14224
            // frames have to carry it.
            if (c.deviceInput) EXPECT_GE(echoed + 3 * 512, frames);
            else EXPECT_EQ(echoed, 0u);
        }
        rig.engine->stop();
    }
}

/// Writes its value and takes its time over it, so that a stop often lands
/// while a render is under way; notes any render that begins or ends once
/// the test has declared the device stopped.
class LingeringWriter final : public Synthesizer {
public:
    // Owned jointly by the test and the writer, so the counters can still be read after the engine
    // and its synthesizers are gone. The fields are atomic because the device thread writes them
    // while the test reads.
    struct Shared {
        std::atomic<bool> stopped{false};
        std::atomic<int> rendersAfterStop{0};
        std::atomic<int> evaluations{0};
    };

    explicit LingeringWriter(std::shared_ptr<Shared> shared) : _shared(std::move(shared)) {}

    void evaluate(const SynthGraph& graph, int count) override {
        // The flag is read on entry and again at the end. The second look catches a render that
        // began before the stop was declared and was still running afterwards; a single look would
        // miss it.
        if (_shared->stopped.load()) _shared->rendersAfterStop.fetch_add(1);
        float* out = writableBus(graph, 0) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += 0.25f;
        // Spins instead of sleeping, which keeps the thread inside the render for at least 200
        // microseconds and widens the window in which a stop can land.
        const auto until = std::chrono::steady_clock::now() + 200us;
        while (std::chrono::steady_clock::now() < until) {
        }
        _shared->evaluations.fetch_add(1);
        if (_shared->stopped.load()) _shared->rendersAfterStop.fetch_add(1);
    }

private:
    std::shared_ptr<Shared> _shared;
};

TEST(CoreAudioDriverLifecycleTest, ManyStartsAndStopsOnTheNullDeviceLeaveNoThreadAndNoRenderBehind) {
    DrainedMainExecutor main;
    SynthesisEngineConfig config =
        applicationConfig(std::make_unique<CoreAudioDriver>(std::make_shared<platform::NullAudioBackend>()));
    config.clock = main.sharedClock();
    // Small blocks come round often, which keeps each of the 150 cycles short.
    config.blockSize = 64;
    auto engine = SynthesisEngine::make(std::move(config));

    std::size_t threadsAfterFirst = 0;
    for (int cycle = 0; cycle < 150; ++cycle) {
        SCOPED_TRACE(cycle);
        // Each cycle gets its own flag and counters, so the flag raised at the end of one cycle
        // doesn't count against the renders of the next.
        auto shared = std::make_shared<LingeringWriter::Shared>();
        engine->start();
        engine->add(std::make_shared<LingeringWriter>(shared));
        ASSERT_TRUE(waitFor([&] { return shared->evaluations.load() >= 2; })) << "the null device stalled";
        engine->stop();
        // Raised only once stop has returned. Raising it earlier would count renders that are
        // still allowed, since what is tested is that stop waits for the one under way.
        shared->stopped.store(true);
        // The baseline is taken after the first full cycle, so threads that are created once and
        // kept, such as the engine's own, are part of it.
        if (cycle == 0) threadsAfterFirst = threadCount();
        EXPECT_EQ(shared->rendersAfterStop.load(), 0);
    }
    EXPECT_EQ(threadCount(), threadsAfterFirst) << "each stop ends the device's thread";

    // Destroyed while it runs: the device's thread is stopped before the
    // engine goes.
    auto shared = std::make_shared<LingeringWriter::Shared>();
    engine->start();
    engine->add(std::make_shared<LingeringWriter>(shared));
    ASSERT_TRUE(waitFor([&] { return shared->evaluations.load() >= 2; }));
    // No stop comes first: the destructor has to end the device thread itself before the engine's
    // memory goes away.
    engine.reset();
    shared->stopped.store(true);
    EXPECT_EQ(shared->rendersAfterStop.load(), 0);
    // The baseline was counted with a stopped engine still alive, so with the engine destroyed
    // fewer threads have to remain, not just the same number.
    EXPECT_LT(threadCount(), threadsAfterFirst);
}

TEST(CoreAudioDriverLifecycleJackTest, ManyStartsAndStopsLeaveNoPortThreadOrFileBehind) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    JackTestClient client(JackTestClient::Options{.recorders = 1, .players = 0});

    DrainedMainExecutor main;
    // One backend and one client host serve all twelve cycles, so whatever a cycle fails to give
    // back would pile up.
    auto backend = std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{
        .host = std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{.clientName = "fz-cycles"})});
    auto owned = std::make_unique<CoreAudioDriver>(backend);
    // Taken before the driver is moved into the config. The engine owns it from then on, so the
    // pointer is good only while the engine lives.
    CoreAudioDriver* driver = owned.get();
    SynthesisEngineConfig config = applicationConfig(std::move(owned));
    config.clock = main.sharedClock();
    auto engine = SynthesisEngine::make(std::move(config));
    // Matches only the ports of this client, so other programs on the same server don't disturb
    // the counts.
    const std::string ours = "^fz-cycles:";

    std::size_t threadsAfterFirst = 0;
    std::size_t filesAfterFirst = 0;
    for (int cycle = 0; cycle < 12; ++cycle) {
        SCOPED_TRACE(cycle);
        auto writer = std::make_shared<ConstantWriter>(0, 0.5f);
        engine->start();
        engine->add(writer);
        ASSERT_TRUE(waitFor([&] { return writer->evaluations() > 0; })) << "the engine never rendered";
        EXPECT_EQ(client.ports(ours, true).size(), 2u);
        engine->stop();
        EXPECT_FALSE(driver->hasStream());
        // Ports of both directions have to be gone as soon as stop returns; there is no waiting
        // here.
        EXPECT_TRUE(client.ports(ours, true).empty());
        EXPECT_TRUE(client.ports(ours, false).empty());
        // As with the null device, the first cycle sets the baseline, because the client library
        // may set up things once that stay for the life of the process.
        if (cycle == 0) {
            threadsAfterFirst = threadCount();
            filesAfterFirst = openFileCount();
        }
    }
    EXPECT_EQ(threadCount(), threadsAfterFirst);
    // A descriptor still open when the first cycle's count is taken can be
    // closed later by the server's library (a loaded run ended one below
    // it). A leak grows the count and one closed late only shrinks it, so
    // the count must come back to at most the first cycle's.
    EXPECT_TRUE(waitFor([&] { return openFileCount() <= filesAfterFirst; }))
        << openFileCount() << " open files, " << filesAfterFirst << " after the first cycle";
}

/// A sine on output 0, phase continuous across blocks of any size.
class Sine final : public Synthesizer {
public:
    // The phase step per sample in radians: 1000 Hz at 48000 Hz gives about 0.131, or 48 samples
    // to a cycle.
    Sine(double frequency, double rate) : _increment(2.0 * std::numbers::pi * frequency / rate) {}
    void evaluate(const SynthGraph& graph, int count) override {
        float* out = writableBus(graph, 0) + graph.busOffset;
        for (int k = 0; k < count; ++k) {
            out[k] += static_cast<float>(0.5 * std::sin(_phase));
            // The phase is kept between calls, so a block goes on where the last one ended
            // whatever its size. Wrapping it at one turn keeps it small, so the sum doesn't lose
            // precision over a long run.
            _phase = std::fmod(_phase + _increment, 2.0 * std::numbers::pi);
        }
        _evaluations.fetch_add(1);
    }
    int evaluations() const { return _evaluations.load(); }

private:
    double _increment;
    double _phase = 0.0;
    std::atomic<int> _evaluations{0};
};

// Plays a known sine through the server, records it and measures how far the recording strays from
// a perfect one. No comparison by position is needed, so the recording may begin anywhere in the
// cycle.
TEST(CoreAudioDriverLifecycleJackTest, BlocksThatDivideTheServerPeriodOrNotPlayWithoutAGap) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    JackTestClient client(JackTestClient::Options{.recorders = 1, .players = 0});
    // The engine, the sine and the analysis all use the server's own rate, so no rate mismatch
    // arises and the fit below looks at the right frequency.
    const double rate = client.sampleRate();

    // With the usual power-of-two periods 64 divides the period, or is divided by it, and 500 does
    // neither, which makes the driver carry partial blocks from one callback to the next.
    for (const int block : {64, 500}) {
        SCOPED_TRACE(block);
        DrainedMainExecutor main;
        auto backend = std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{
            .host = std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{.clientName = "fz-blocks"})});
        SynthesisEngineConfig config = applicationConfig(std::make_unique<CoreAudioDriver>(backend));
        config.clock = main.sharedClock();
        config.blockSize = block;
        config.sampleRate = rate;
        auto engine = SynthesisEngine::make(std::move(config));
        engine->start();
        auto sine = std::make_shared<Sine>(1000.0, rate);
        engine->add(sine);
        // Looked up after the start, because the engine's ports don't exist before it. Only the
        // first output is connected, since the sine is written to bus 0.
        const auto outputs = client.ports("^fz-blocks:", true);
        ASSERT_EQ(outputs.size(), 2u);
        client.connect(outputs[0], client.recorderPort(0));
        // Recording begins only after the sine has rendered, so the silence before it arrived
        // isn't mistaken for a gap.
        ASSERT_TRUE(waitFor([&] { return sine->evaluations() > 0; }));

        std::vector<float> recording;
        // The body can run more than once, so it replaces the recording instead of adding to it.
        client.retryOnXrun([&] {
            client.startRecording(24000);
            ASSERT_TRUE(client.waitForRecording(20s));
            recording = client.recording(0);
        });
        // Any gap, repeat or dropped frame leaves a residual far above the
        // float rounding of a clean sine.
        const double w = 2.0 * std::numbers::pi * 1000.0 / rate;
        // Projects the recording onto a sine and a cosine of the same frequency. Twice the mean of
        // each product gives that part's amplitude, and the two together describe a sine of any
        // starting phase. At 48 kHz, 24000 frames hold exactly 500 cycles, so the cross terms
        // cancel.
        double s = 0.0, c = 0.0;
        for (std::size_t k = 0; k < recording.size(); ++k) {
            s += recording[k] * std::sin(w * static_cast<double>(k));
            c += recording[k] * std::cos(w * static_cast<double>(k));
        }
        s *= 2.0 / static_cast<double>(recording.size());
        c *= 2.0 / static_cast<double>(recording.size());
        // Takes the largest single deviation, not an average, so one bad frame in 24000 isn't
        // smoothed away. At 48 kHz a frame lost halfway shifts the phase by 0.131; the fit settles
        // between both halves and leaves an error of about 0.03, hundreds of times the limit.
        double worst = 0.0;
        for (std::size_t k = 0; k < recording.size(); ++k)
            worst = std::max(worst, std::fabs(recording[k] - s * std::sin(w * static_cast<double>(k)) -
                                                  c * std::cos(w * static_cast<double>(k))));
        // The length of the two parts is the amplitude whatever the phase, and has to match the
        // 0.5 that Sine writes. This also rules out a silent recording, which on its own would
        // leave no residual at all.
        EXPECT_NEAR(std::hypot(s, c), 0.5, 1e-3);
        EXPECT_LT(worst, 1e-4);
        engine->stop();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
