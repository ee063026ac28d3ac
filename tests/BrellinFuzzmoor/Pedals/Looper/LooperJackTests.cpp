// The looper played from a foot controller over the test command's private
// JACK server: the engine on the JACK audio backend, the application's MIDI
// controller on the same JACK client, a test client playing the guitar in,
// the program changes and recording what comes out. When the program changes
// arrive is the server's business; the test checks the loop they make.
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Drivers/CoreAudioDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Audio/JackAudioBackend.h"
#include "Platform/Jack/JackClientHost.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/MIDIControllerRig.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

constexpr std::int64_t beat = 24'000;

/// Normalised correlation of `n` frames of `a` from `i` and `b` from `j`.
double correlation(const std::vector<float>& a, std::size_t i, const std::vector<float>& b, std::size_t j,
                   std::size_t n) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        ab += double(a[i + k]) * b[j + k];
        aa += double(a[i + k]) * a[i + k];
        bb += double(b[j + k]) * b[j + k];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(LooperJackTest, AFootControllersProgramChangesRecordATwoBeatLoop) {
    const auto server = JackTestClient::serverFromEnvironment();
    if (!server) GTEST_SKIP() << JackTestClient::skipReason;
    DrainedMainExecutor main;
    // Names of this test's own: no other client on the server answers to them.
    const std::string name = "fz-looper-" + std::to_string(::getpid());
    auto host = std::make_shared<platform::JackClientHost>(
        platform::JackClientHost::Options{.clientName = name, .serverName = *server});
    brellin::SynthesisEngineConfig config = applicationConfig(std::make_unique<brellin::CoreAudioDriver>(
        std::make_shared<platform::JackAudioBackend>(platform::JackAudioBackend::Options{.serverName = *server, .host = host})));
    auto engine = brellin::SynthesisEngine::make(std::move(config));
    auto fuzzmoor = std::make_shared<Fuzzmoor>(engine, InputSource::liveInput(0));
    auto board = fuzzmoor->addBoard();
    auto looper = std::dynamic_pointer_cast<LooperPedal>(PedalRegistry::makePedal("Looper"));
    ASSERT_NE(looper, nullptr);
    board->add(looper);
    fuzzmoor->finalizeBoard(board);
    board->outputStageNodes().masterGainNode->update(1.0);
    fuzzmoor->assignMidiMap(
        mapOf({programBinding(5, MIDIMap::PedalAction{looper->id(), MIDIMap::LooperRecordStop{}})}));
    auto controller = std::make_shared<MIDIController>(
        engine, fuzzmoor, name,
        std::make_shared<platform::JackMidiBackend>(platform::JackMidiBackend::Options{.serverName = *server, .host = host}));
    controller->start();
    engine->start();

    JackTestClient guitar({.recorders = 1, .players = 1, .midiPlayers = 1, .clientName = name + "-foot"});
    const std::string pedal = guitar.midiPlayerPort(0);
    guitar.connect(guitar.playerPort(0), host->clientName() + ":in_1");
    guitar.connect(host->clientName() + ":out_1", guitar.recorderPort(0));
    ASSERT_TRUE(eventually(guitar, [&] {
        main.pump();
        const auto connected = guitar.connections(pedal);
        return std::find(connected.begin(), connected.end(), host->clientName() + ":BrellinIn") != connected.end();
    })) << "the controller connects every source";
    {
        TempFolder folder;
        brellin::WavFileReader reader(renderPluckedString(folder, {.frames = 480'000, .chain = {}}));
        guitar.play({reader.read(reader.frameCount())}, true);
    }

    const auto pressUntil = [&](LooperTransportState state) {
        guitar.playMidi(0, {{0, {0xC0, 5}}});
        return eventually(guitar, [&] {
            main.pump();
            return looper->transportState() == state;
        });
    };
    ASSERT_TRUE(pressUntil(LooperTransportState::recordingMaster));
    const double started = static_cast<double>(looper->recordStartSample()) / beat;
    // Shortly before the second beat after: the close falls on it.
    ASSERT_TRUE(eventually(guitar, [&] {
        main.pump();
        return fuzzmoor->clock()->currentBeat() >= started + 1.25;
    }));
    ASSERT_LT(fuzzmoor->clock()->currentBeat(), started + 1.75) << "the server ran far ahead of the test";
    ASSERT_TRUE(pressUntil(LooperTransportState::playing));
    EXPECT_EQ(looper->loopFrameCount(), 2 * beat);
    EXPECT_EQ(looper->loopLengthBeats(), 2.0);
    ASSERT_TRUE(looper->lastTransportStep().has_value());
    EXPECT_EQ(looper->lastTransportStep()->sampleTime, looper->lastTransportStep()->beat) << "the close came late";

    // The loop alone from here: no more guitar, the overdub ended, the fade in long over.
    guitar.stopPlaying();
    looper->pressLoop();
    const std::int64_t quiet = engine->currentTime() + beat;
    ASSERT_TRUE(eventually(guitar, [&] {
        main.pump();
        return engine->currentTime() >= quiet;
    }));
    const std::size_t pass = 2 * beat;
    guitar.retryOnXrun([&] {
        guitar.startRecording(3 * pass);
        ASSERT_TRUE(guitar.waitForRecording(60s));
    });
    const std::vector<float>& heard = guitar.recording(0);
    ASSERT_EQ(heard.size(), 3 * pass);
    EXPECT_GE(correlation(heard, 0, heard, pass, pass), 0.999);
    EXPECT_GE(correlation(heard, pass, heard, 2 * pass, pass), 0.999);
    // Exactly one pass apart, not a frame more or less.
    for (const std::size_t off : {std::size_t{1}, std::size_t{2}, std::size_t{7}})
        EXPECT_LT(correlation(heard, 0, heard, pass + off, pass - off), correlation(heard, 0, heard, pass, pass)) << off;

    controller->stop();
    fuzzmoor->teardown();
    engine->stop();
}

}  // namespace
}  // namespace fuzzmoor::test
