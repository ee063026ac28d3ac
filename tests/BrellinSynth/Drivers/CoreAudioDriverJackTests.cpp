// The device driver end to end over the JACK backend and the test command's
// private server (dummy driver, 48000 Hz, period 512). Clients of the test's
// own play what the engine should hear and record what it plays. Checked by
// the numbers: a sine fit, and the input back sample for sample in the very
// cycle it went in.
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Core/SynthesisEngineListener.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GuardedAudioBackend.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using namespace std::chrono_literals;

constexpr double serverRate = 48000.0;
const double minus6dB = std::pow(10.0, -6.0 / 20.0);

/// A sine of `frequency` at `amplitude` on `bus`, phase continuous across
/// blocks.
class SineWriter final : public Synthesizer {
public:
    SineWriter(int bus, double frequency, double rate, double amplitude)
        : _bus(bus), _increment(2.0 * std::numbers::pi * frequency / rate), _amplitude(amplitude) {}

    void evaluate(const SynthGraph& graph, int count) override {
        float* out = writableBus(graph, _bus) + graph.busOffset;
        for (int k = 0; k < count; ++k) {
            out[k] += static_cast<float>(_amplitude * std::sin(_phase));
            _phase += _increment;
            if (_phase >= 2.0 * std::numbers::pi) _phase -= 2.0 * std::numbers::pi;
        }
        _evaluations.fetch_add(1);
    }
    int evaluations() const { return _evaluations.load(); }

private:
    int _bus;
    double _increment;
    double _amplitude;
    double _phase = 0.0;
    std::atomic<int> _evaluations{0};
};

class StateRecorder final : public SynthesisEngineListener {
public:
    void engineStateDidChange(SynthesisEngine&, const SynthesisEngineState& state) override {
        kinds.push_back(state.kind());
    }
    std::vector<SynthesisEngineState::Kind> kinds;
};

struct SineFit {
    double amplitude;
    double maxResidual;
};

/// Least squares over whole cycles, where sine, cosine and offset are
/// orthogonal: the fitted amplitude and the worst sample left over.
SineFit fitSine(const std::vector<float>& x, double frequency, double rate) {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    const auto n = static_cast<double>(x.size());
    double s = 0.0, c = 0.0, mean = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        s += x[k] * std::sin(w * static_cast<double>(k));
        c += x[k] * std::cos(w * static_cast<double>(k));
        mean += x[k];
    }
    s *= 2.0 / n;
    c *= 2.0 / n;
    mean /= n;
    double worst = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        const double model = s * std::sin(w * static_cast<double>(k)) + c * std::cos(w * static_cast<double>(k)) + mean;
        worst = std::max(worst, std::fabs(x[k] - model));
    }
    return {std::hypot(s, c), worst};
}

/// JACK's pattern for the ports of client `name`.
std::string portsOf(const std::string& name) {
    std::string pattern("^");
    pattern.append(name).append(":");
    return pattern;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

/// A JACK backend whose client is the test's own, under `name`.
std::shared_ptr<platform::JackAudioBackend> jackBackend(const std::string& name) {
    return std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{
        .host = std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{.clientName = name})});
}

class CoreAudioDriverJackTest : public testing::Test {
protected:
    void SetUp() override {
        const auto server = JackTestClient::serverFromEnvironment();
        if (!server) GTEST_SKIP() << JackTestClient::skipReason;
        ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
        ::setenv("JACK_NO_START_SERVER", "1", 1);
        // Apart, so that the graph runs player -> engine -> recorder in one
        // cycle: one client both feeding and hearing the engine would close a
        // loop, and JACK delays one direction of a loop by a period.
        player = std::make_unique<JackTestClient>(JackTestClient::Options{.players = 1, .clientName = "fz-driver-player"});
        client = std::make_unique<JackTestClient>(JackTestClient::Options{.recorders = 2, .clientName = "fz-driver-ears"});
        ASSERT_EQ(client->sampleRate(), 48000u);
    }

    void makeEngine(double rate, CoreAudioDriverOptions options = {}) {
        backend = jackBackend(clientName);
        auto owned = std::make_unique<CoreAudioDriver>(std::make_shared<GuardedAudioBackend>(backend));
        owned->setOptions(options);
        driver = owned.get();
        SynthesisEngineConfig config = applicationConfig(std::move(owned));
        config.clock = main.sharedClock();
        config.sampleRate = rate;
        engine = SynthesisEngine::make(std::move(config));
    }

    std::vector<std::string> enginePorts(bool outputs) const { return client->ports(portsOf(clientName), outputs); }

    /// Starts the engine with the sine on output 0 and input 0 copied to
    /// output 1, and wires the test clients to its ports.
    std::shared_ptr<SineWriter> startPlaying() {
        engine->start();
        auto sine = std::make_shared<SineWriter>(0, 1000.0, serverRate, minus6dB);
        engine->add(sine);
        engine->add(std::make_shared<BusCopier>(engine->numOutputChannels(), 1, 1, 1.0f));
        EXPECT_EQ(enginePorts(true), (std::vector<std::string>{clientName + ":out_1", clientName + ":out_2"}));
        EXPECT_EQ(enginePorts(false), (std::vector<std::string>{clientName + ":in_1"}));
        client->connect(clientName + ":out_1", client->recorderPort(0));
        client->connect(clientName + ":out_2", client->recorderPort(1));
        player->connect(player->playerPort(0), clientName + ":in_1");
        EXPECT_TRUE(waitFor([&] { return sine->evaluations() > 0; })) << "the engine never rendered";
        return sine;
    }

    std::vector<float> recordTone(std::size_t frames) {
        client->retryOnXrun([&] {
            client->startRecording(frames);
            EXPECT_TRUE(client->waitForRecording(20s));
        });
        return client->recording(0);
    }

    const std::string clientName = "fz-driver-under-test";
    DrainedMainExecutor main;
    std::unique_ptr<JackTestClient> player;
    std::unique_ptr<JackTestClient> client;
    std::shared_ptr<platform::JackAudioBackend> backend;
    CoreAudioDriver* driver = nullptr;
    std::shared_ptr<SynthesisEngine> engine;
};

TEST_F(CoreAudioDriverJackTest, PlaysASineAndHearsItsInputInTheCycleItArrives) {
    makeEngine(serverRate);
    startPlaying();
    EXPECT_EQ(driver->adapterLatencyFrames(), 0u) << "the server's period is the engine's block";
    EXPECT_EQ(driver->streamClientName(), clientName);
    // The server's own ports: the first capture port feeds the engine, and
    // the engine plays to the first two playback ports.
    const auto heardFrom = client->connections(clientName + ":in_1");
    EXPECT_NE(std::find(heardFrom.begin(), heardFrom.end(), "system:capture_1"), heardFrom.end());
    const auto playedTo = client->connections(clientName + ":out_2");
    EXPECT_NE(std::find(playedTo.begin(), playedTo.end(), "system:playback_2"), playedTo.end());

    // A known signal into the engine's input: deterministic noise, played once.
    std::vector<float> signal(3 * 48000);
    std::uint32_t state = 12345;
    for (float& v : signal) {
        state = state * 1664525u + 1013904223u;
        v = 0.25f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    std::optional<long> offset;  // heard[n] == signal[n + offset]
    {
        // The device callback, engine block included, on the JACK thread.
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        client->retryOnXrun([&] {
            // A retry starts from silence: what an earlier attempt played may
            // still be on its way through the engine.
            player->stopPlaying();
            const std::uint64_t silentFrom = player->cycles();
            ASSERT_TRUE(waitFor([&] { return player->cycles() >= silentFrom + 4; }));
            client->startRecording(2 * 48000);
            player->play({signal}, false);
            ASSERT_TRUE(client->waitForRecording(20s));
        });
    }
    // Where the signal started and where the recording started, on JACK's
    // clock: with no latency the recording holds the signal from the same frame.
    ASSERT_TRUE(player->playbackStartFrame() && client->recordingStartFrame());
    offset = static_cast<long>(*client->recordingStartFrame()) - static_cast<long>(*player->playbackStartFrame());

    // Output 0: 1000 Hz at -6 dBFS, and nothing but the sine over 2 s.
    const SineFit fit = fitSine(client->recording(0), 1000.0, serverRate);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude), -6.0, 0.1);
    EXPECT_LT(fit.maxResidual, 1e-4) << "a gap, repeat or click";

    // Output 1: the signal, sample for sample, in the cycle each sample came in.
    const std::vector<float>& heard = client->recording(1);
    std::size_t mismatches = 0;
    for (std::size_t n = 0; n < heard.size(); ++n) {
        const long k = static_cast<long>(n) + *offset;
        const float expected = k >= 0 && k < static_cast<long>(signal.size()) ? signal[static_cast<std::size_t>(k)] : 0.0f;
        if (std::fabs(heard[n] - expected) >= 1e-6f) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u) << "not the signal of the same cycle (recording starts " << *offset
                              << " frames after the signal)";

    engine->stop();
}

TEST_F(CoreAudioDriverJackTest, StopRemovesThePortsAndASecondStartPlaysAgain) {
    makeEngine(serverRate);
    startPlaying();
    engine->stop();
    // The client was the stream's alone: it closed, and its ports went with it.
    EXPECT_TRUE(enginePorts(true).empty());
    EXPECT_TRUE(enginePorts(false).empty());
    EXPECT_FALSE(driver->hasStream());

    startPlaying();
    const SineFit fit = fitSine(recordTone(48000), 1000.0, serverRate);
    EXPECT_NEAR(20.0 * std::log10(fit.amplitude), -6.0, 0.1);
    EXPECT_LT(fit.maxResidual, 1e-4);
    engine->stop();
    EXPECT_TRUE(enginePorts(true).empty());
}

TEST_F(CoreAudioDriverJackTest, AnEngineAtAnotherRateThanTheServerIsRefusedAndLeavesNothingOpen) {
    for (const bool match : {false, true}) {
        SCOPED_TRACE(match ? "matching the device rate" : "not matching");
        makeEngine(44100.0, {.matchDeviceSampleRate = match});
        auto states = std::make_shared<StateRecorder>();
        engine->addSynthesisEngineListener(states);
        try {
            engine->start();
            ADD_FAILURE() << "the start succeeded";
        } catch (const CoreAudioError& error) {
            EXPECT_EQ(error, CoreAudioError::sampleRateMismatch(44100.0, 48000.0)) << error.what();
        }
        ASSERT_TRUE(driver->deviceSampleRate().has_value());
        EXPECT_EQ(*driver->deviceSampleRate(), 48000.0);
        using Kind = SynthesisEngineState::Kind;
        EXPECT_EQ(states->kinds, (std::vector<Kind>{Kind::starting, Kind::startFailed, Kind::idle}));
        EXPECT_FALSE(driver->hasStream());
        EXPECT_TRUE(enginePorts(true).empty());

        // The same engine at the server's rate plays.
        engine->setSampleRate(serverRate);
        startPlaying();
        const SineFit fit = fitSine(recordTone(48000), 1000.0, serverRate);
        EXPECT_NEAR(20.0 * std::log10(fit.amplitude), -6.0, 0.1);
        engine->stop();
        engine.reset();
    }
}

TEST(JackAudioBackendTest, WithoutAServerEveryQueryAndOpenFailsWithAStatus) {
    // A server name nobody runs; the client must not start one.
    ::setenv("JACK_DEFAULT_SERVER", "fuzzmoor-nobody-runs-this", 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    platform::JackAudioBackend backend;
    EXPECT_EQ(backend.unavailableReason(), "no server running");
    platform::AudioDeviceDirectory& directory = backend.directory();
    platform::AudioDeviceId device = 0;
    EXPECT_LT(directory.defaultOutputDevice(device), 0);
    EXPECT_LT(directory.defaultInputDevice(device), 0);
    EXPECT_EQ(device, 0u) << "a failed query leaves the id alone";
    EXPECT_TRUE(directory.devices().empty());
    EXPECT_EQ(directory.channelCount(1, platform::AudioScope::output), 0u);
    EXPECT_FALSE(directory.nominalSampleRate(1).has_value());
    struct Callback final : platform::AudioDeviceCallback {
        void deviceCallback(const float* const*, std::uint32_t, float* const*, std::uint32_t,
                            std::uint32_t) noexcept override {}
    } callback;
    platform::AudioStreamRequest request;
    request.outputChannels = 2;
    try {
        backend.open(request, callback);
        ADD_FAILURE() << "a stream opened without a server";
    } catch (const platform::AudioDeviceError& error) {
        EXPECT_EQ(error.stage(), platform::AudioDeviceError::Stage::open);
        EXPECT_EQ(error.status(), platform::AudioDeviceStatus::noServer);
        EXPECT_STREQ(error.what(), "JACK could not open the stream: no JACK server is running");
    }

    // The driver on it says there is no device at all.
    DrainedMainExecutor main;
    SynthesisEngineConfig config =
        applicationConfig(std::make_unique<CoreAudioDriver>(std::make_shared<platform::JackAudioBackend>()));
    config.clock = main.sharedClock();
    auto engine = SynthesisEngine::make(std::move(config));
    try {
        engine->start();
        ADD_FAILURE() << "the engine started without a server";
    } catch (const CoreAudioError& error) {
        EXPECT_EQ(error, CoreAudioError::componentNotFound());
    }
}

TEST(JackAudioBackendJackTest, TheDirectoryAnswersFromTheServer) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    const auto shared = jackBackend("fz-directory");
    platform::JackAudioBackend& backend = *shared;
    EXPECT_EQ(backend.name(), "jack");
    EXPECT_EQ(backend.unavailableReason(), "");
    platform::AudioDeviceDirectory& directory = backend.directory();

    platform::AudioDeviceId output = 0;
    platform::AudioDeviceId input = 0;
    ASSERT_EQ(directory.defaultOutputDevice(output), 0);
    ASSERT_EQ(directory.defaultInputDevice(input), 0);
    EXPECT_GE(output, 1u) << "ids start at 1";
    EXPECT_GE(directory.channelCount(output, platform::AudioScope::output), 1u);
    EXPECT_GE(directory.channelCount(input, platform::AudioScope::input), 1u);
    std::string uid;
    ASSERT_EQ(directory.deviceUID(output, uid), 0);
    EXPECT_EQ(uid, "jack:system");
    for (const auto& device : directory.devices()) EXPECT_FALSE(device.isBuiltIn);
    EXPECT_EQ(directory.devices().front().name, "system") << "the server's own ports come first";
    EXPECT_EQ(output, 1u);
    EXPECT_EQ(input, 1u);
    EXPECT_EQ(directory.nominalSampleRate(output), 48000.0);
    EXPECT_LT(directory.setNominalSampleRate(output, 44100.0), 0) << "the server owns its rate";
    EXPECT_LT(directory.setNominalSampleRate(output, 48000.0), 0);
    EXPECT_EQ(directory.nominalSampleRate(output), 48000.0);
    EXPECT_FALSE(directory.canOpenPairs());
    EXPECT_EQ(directory.channelCount(0, platform::AudioScope::output), 0u);
    EXPECT_LT(directory.deviceUID(9999, uid), 0);

    // An open the server cannot honour comes back as an error, not a crash.
    struct Callback final : platform::AudioDeviceCallback {
        void deviceCallback(const float* const*, std::uint32_t, float* const*, std::uint32_t,
                            std::uint32_t) noexcept override {}
    } callback;
    platform::AudioStreamRequest request;
    request.outputChannels = 2;
    request.sampleRate = 44100.0;
    try {
        backend.open(request, callback);
        ADD_FAILURE() << "JACK opened a stream at another rate than its own";
    } catch (const platform::AudioDeviceError& error) {
        EXPECT_EQ(error.stage(), platform::AudioDeviceError::Stage::open);
        EXPECT_LT(error.status(), 0);
    }
    request.sampleRate = 48000.0;
    auto stream = backend.open(request, callback);
    EXPECT_EQ(stream->sampleRate(), 48000.0);
    EXPECT_EQ(stream->maxPeriodFrames(), 512u);
    EXPECT_EQ(stream->clientName(), "fz-directory");
}

TEST(JackAudioBackendJackTest, NoCallbackRunsOnceStopReturnsAndTheStreamStartsAgain) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);
    JackTestClient clock(JackTestClient::Options{.recorders = 1});
    const auto shared = jackBackend("fz-stop-start");
    platform::JackAudioBackend& backend = *shared;

    struct Counting final : platform::AudioDeviceCallback {
        void deviceCallback(const float* const*, std::uint32_t, float* const* output, std::uint32_t channels,
                            std::uint32_t frames) noexcept override {
            for (std::uint32_t c = 0; c < channels; ++c) std::fill(output[c], output[c] + frames, 0.5f);
            calls.fetch_add(1);
        }
        std::atomic<int> calls{0};
    } callback;
    platform::AudioStreamRequest request;
    request.outputChannels = 2;
    request.inputChannels = 1;
    auto stream = backend.open(request, callback);
    const auto waitCycles = [&](std::uint64_t cycles) {
        const std::uint64_t until = clock.cycles() + cycles;
        return waitFor([&] { return clock.cycles() >= until; });
    };

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        stream->start();
        ASSERT_TRUE(waitFor([&] { return callback.calls.load() > 2; }));
        stream->stop();
        const int calls = callback.calls.load();
        // The server goes on cycling; the stopped stream is not called again.
        ASSERT_TRUE(waitCycles(8));
        EXPECT_EQ(callback.calls.load(), calls);
        callback.calls = 0;
    }
}

}  // namespace
}  // namespace fuzzmoor::test
