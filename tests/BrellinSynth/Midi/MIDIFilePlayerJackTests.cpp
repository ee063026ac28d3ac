// A file played through the engine's MIDI client over the test command's
// private JACK server, on the real clock: what a program listening to the
// client's virtual output records, and when.
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Midi/MIDIFilePlayer.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Clock.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// Generous: only a hang runs into it.
constexpr auto hang = 30s;
// 0.6 s a beat (the file's 100 bpm) at the server's 48 kHz.
constexpr double framesPerBeat = 28'800.0;
constexpr double period = 512.0;

TEST(MIDIFilePlayerJackTest, PlaysAFileOutThroughTheMIDIClientAtTheFilesTempo) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    // The routine waits on the real clock; the main thread stays the test's.
    EngineRig rig([](SynthesisEngineConfig& config) { config.clock = platform::SystemClock::shared(); });
    MIDI midi(rig.engine, "Fuzzmoor", std::make_shared<platform::JackMidiBackend>());
    midi.start();
    midi.createVirtualOutput("Fuzzmoor Out");
    JackTestClient program(JackTestClient::midiDevice("fz-midifile-program", 0, 1));
    program.connect("Fuzzmoor:Fuzzmoor Out", program.midiRecorderPort(0));

    const MIDIFile file = MIDIFile::parse(midoWritten);
    const std::vector<MIDIFileEvent> expected = file.allChannelEvents();
    auto clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    MIDIFilePlayer player(file, rig.engine, clock, true);

    program.retryOnXrun([&] {
        program.clearMidiRecording(0);
        player.play([&](const MIDIMessage& message) { midi.sendVirtual(message); });
        ASSERT_TRUE(program.waitForMidiEvents(0, expected.size(), hang));
        const auto until = std::chrono::steady_clock::now() + hang;
        while (player.state() == BrellinRoutine::State::running && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(1ms);

        const std::vector<JackTestClient::RecordedMidiEvent> heard = program.midiRecording(0);
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            SCOPED_TRACE(k);
            const MIDIMessage::Bytes b = expected[k].midiMessage()->bytes();
            const std::uint8_t type = b.status & 0xF0;
            const Bytes bytes = type == 0xC0 || type == 0xD0 ? Bytes{b.status, b.data1} : Bytes{b.status, b.data1, b.data2};
            EXPECT_EQ(heard[k].bytes, bytes);
            const double onset = double(heard[k].frame) - double(heard[0].frame);
            EXPECT_NEAR(onset, expected[k].beat * framesPerBeat, period);
        }
    });
    EXPECT_DOUBLE_EQ(clock->bpm(), 100.0);
}

}  // namespace
}  // namespace fuzzmoor::test
