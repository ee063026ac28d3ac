// The clock follower's whole chain over the test command's private JACK
// server: a test client plays a device's timing clocks into the engine's MIDI
// client, whose handler feeds the follower, which stamps them with the sample
// time of an engine on the device driver. Disabled: it measures rather than
// checks, since on a loaded machine the handler's delay decides the stamps.
// Run it by hand for the tempo it reaches:
//   BrellinSynthTests --gtest_also_run_disabled_tests --gtest_filter='MIDIClockFollowerJack*'
#include "BrellinSynth/Midi/MIDIClockFollower.h"

#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace brellin;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

constexpr std::uint64_t clockSpacing = 1000;  // frames: 120 bpm at 48 kHz
constexpr std::uint64_t clockCount = 96;      // 2 s

TEST(MIDIClockFollowerJackTest, DISABLED_ReportsTheTempoADeviceClockReaches) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    ::setenv("JACK_DEFAULT_SERVER", server->c_str(), 1);
    ::setenv("JACK_NO_START_SERVER", "1", 1);

    DrainedMainExecutor main;
    // Audio and MIDI on one client, "Fuzzmoor", as the application runs them.
    auto host = std::make_shared<platform::JackClientHost>(platform::JackClientHost::Options{.clientName = "Fuzzmoor"});
    SynthesisEngineConfig config = applicationConfig(std::make_unique<CoreAudioDriver>(
        std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{.host = host})));
    config.clock = main.sharedClock();
    auto engine = SynthesisEngine::make(std::move(config));
    engine->start();

    auto clock = std::make_shared<BrellinClock>(engine, 100.0);
    auto follower = std::make_shared<MIDIClockFollower>(
        engine, clock, MIDIClockFollower::Options{.smoothingWindowTicks = 24, .minBPM = 20.0, .maxBPM = 300.0});
    std::mutex mutex;
    std::condition_variable handled;
    std::uint64_t clocks = 0;
    MIDI midi(engine, "Fuzzmoor", std::make_shared<platform::JackMidiBackend>(platform::JackMidiBackend::Options{.host = host}));
    midi.addHandler("clock follower", [&](const MIDIMessage& message, const BrellinMessageContext&) {
        follower->handle(message);
        std::lock_guard lock(mutex);
        if (message.kind() == MIDIMessage::Kind::clock) ++clocks;
        handled.notify_all();
    });
    midi.start();

    JackTestClient device(JackTestClient::midiDevice("fz-clock-device", 1, 0));
    device.connect(device.midiPlayerPort(0), "Fuzzmoor:BrellinIn");
    std::vector<JackTestClient::MidiEvent> events;
    for (std::uint64_t k = 0; k < clockCount; ++k) events.push_back({k * clockSpacing, {0xF8}});
    device.playMidi(0, events);
    ASSERT_TRUE(device.waitForMidiPlayed(0, 30s));
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(handled.wait_for(lock, 30s, [&] { return clocks == clockCount; }));
    }

    const std::vector<std::int64_t> stamps = follower->tickHistory();
    std::string intervals;
    for (std::size_t i = 1; i < stamps.size(); ++i) intervals += std::to_string(stamps[i] - stamps[i - 1]) + " ";
    std::printf("[clock follower over JACK] %llu clocks every %llu frames: estimate %.6f bpm, clock %.6f bpm "
                "(expected %.6f); last intervals: %s\n",
                static_cast<unsigned long long>(clockCount), static_cast<unsigned long long>(clockSpacing),
                follower->estimatedBPM(), clock->bpm(), 60.0 / (clockSpacing / 48000.0 * 24.0), intervals.c_str());
    RecordProperty("estimatedBPM", std::to_string(follower->estimatedBPM()));
    EXPECT_GT(follower->estimatedBPM(), 0.0) << "no estimate reached the follower";

    midi.stop();
    engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
