// A file played through the engine's MIDI client over the test command's
// private JACK server: what a program listening to the client's virtual
// output records, and in which frames.
//
// The player's routine waits on the engine rig's manual clock, and the
// server's frames move that clock: at the end of every cycle the listening
// program sets it to the frame time of the next cycle and holds the server
// (which runs synchronously) until the routine has handed over everything
// that fell due and gone back to sleep. What the routine sends then goes out
// in the first cycle at or after its time, and the onsets are a fact of
// frames, not of how soon a loaded machine wakes a thread.
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Midi/MIDIFilePlayer.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/PacedMidiPlayback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// 0.6 s a beat (the file's 100 bpm) at the server's 48 kHz.
constexpr double framesPerBeat = 28'800.0;
constexpr double period = 512.0;
// Threads asleep on the rig's clock while no routine runs: the engine's two
// serial queues.
constexpr std::size_t idleSleepers = 2;

TEST(MIDIFilePlayerJackTest, PlaysAFileOutThroughTheMIDIClientAtTheFilesTempo) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    EngineRig rig;
    platform::ManualClock& time = rig.main.clock();
    MIDI midi(rig.engine, "Fuzzmoor", std::make_shared<platform::JackMidiBackend>());
    midi.start();
    midi.createVirtualOutput("Fuzzmoor Out");
    JackTestClient program(JackTestClient::midiDevice("fz-midifile-program", 0, 1));
    program.connect("Fuzzmoor:Fuzzmoor Out", program.midiRecorderPort(0));
    ASSERT_EQ(program.sampleRate(), 48000u);
    ASSERT_EQ(program.periodFrames(), 512u);

    const MIDIFile file = MIDIFile::parse(midoWritten);
    const std::vector<MIDIFileEvent> expected = file.allChannelEvents();
    auto clock = std::make_shared<BrellinClock>(rig.engine, 120.0);
    MIDIFilePlayer player(file, rig.engine, clock, true);
    time.waitForSleepers(idleSleepers);

    const PacedMidiRecording recording = recordPacedPlayback(
        program, time, idleSleepers, expected.size(), [&] { return player.state() == BrellinRoutine::State::running; },
        [&] { player.play([&](const MIDIMessage& message) { midi.sendVirtual(message); }); });
    EXPECT_FALSE(recording.held) << "a cycle outlasted the hold: the routine did not go back to sleep";
    const std::vector<JackTestClient::RecordedMidiEvent>& heard = recording.heard;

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
    EXPECT_DOUBLE_EQ(clock->bpm(), 100.0);
}

}  // namespace
}  // namespace fuzzmoor::test
