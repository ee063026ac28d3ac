// The score played out through the engine's MIDI client over the test
// command's private JACK server: what a program listening to the client's
// virtual output records, and in which frames.
//
// As for the MIDI file player, the routine waits on the engine rig's manual
// clock and the server's frames move that clock (PacedMidiPlayback.h), so the
// onsets are a fact of frames, not of how soon a loaded machine wakes a thread.
#include "BrellinSynth/Midi/MIDI.h"
#include "BrellinSynth/Score/MIDI/ScorePlayer.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/JackTestClient.h"
#include "tests/support/PacedMidiPlayback.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace brellin;
using namespace brellin::scoretest;
using namespace std::chrono_literals;

namespace fuzzmoor::test {
namespace {

// 0.5 s a beat (120 bpm) at the server's 48 kHz.
constexpr double framesPerBeat = 24'000.0;
constexpr double frames20ms = 960.0;
constexpr double frames30ms = 1440.0;
constexpr std::size_t idleSleepers = 2;

/// The short score's first two bars: the melody's triplet and tie across the
/// barline, and the bass's whole note from bar 2.
Score firstTwoBars() {
    using N = NoteName;
    const NoteDuration q = NoteDuration::quarter, e = NoteDuration::eighth, h = NoteDuration::half;
    ScorePart melody({.name = "Melody",
                      .channel = 0,
                      .elements = {named(N::dNatural, 4, q),
                                   ScoreElement::makeTuplet(3, 2, e,
                                                            {named(N::fSharp, 4, e), named(N::gNatural, 4, e),
                                                             named(N::aNatural, 4, e)}),
                                   named(N::bNatural, 4, h, {.tie = true}), named(N::bNatural, 4, q),
                                   named(N::cSharp, 5, q), named(N::dNatural, 5, h)}});
    ScorePart bass({.name = "Bass",
                    .channel = 1,
                    .offset = ScoreOffset::measures(1),
                    .elements = {named(N::dNatural, 3, NoteDuration::whole, {.dynamic = Dynamic::f})}});
    return Score::fromParts({.bpm = 120, .parts = {std::move(melody), std::move(bass)}});
}

TEST(ScorePlayerJackTest, BarsOneAndTwoGoOutThroughTheMIDIClientOnTheirBeats) {
    if (!JackTestClient::serverFromEnvironment()) GTEST_SKIP() << JackTestClient::skipReason;
    EngineRig rig;
    platform::ManualClock& time = rig.main.clock();
    MIDI midi(rig.engine, "Fuzzmoor", std::make_shared<platform::JackMidiBackend>());
    midi.start();
    midi.createVirtualOutput("Fuzzmoor Out");
    JackTestClient program(JackTestClient::midiDevice("fz-scoreplayer-program", 0, 1));
    program.connect("Fuzzmoor:Fuzzmoor Out", program.midiRecorderPort(0));
    ASSERT_EQ(program.sampleRate(), 48000u);

    const Score score = firstTwoBars();
    const std::vector<ScorePlayer::MIDIBeatEntry> expected = ScorePlayer::midiEntries(score.lowerToEvents());
    ASSERT_EQ(expected.back().beat, 8.0);
    ScorePlayer player(score, rig.engine, std::make_shared<BrellinClock>(rig.engine, 90.0));
    time.waitForSleepers(idleSleepers);

    const PacedMidiRecording recording = recordPacedPlayback(
        program, time, idleSleepers, expected.size(), [&] { return player.state() == BrellinRoutine::State::running; },
        [&] { player.playMIDI(true, [&](const MIDIMessage& message) { midi.sendVirtual(message); }); });
    EXPECT_FALSE(recording.held) << "a cycle outlasted the hold: the routine did not go back to sleep";
    const std::vector<JackTestClient::RecordedMidiEvent>& heard = recording.heard;

    ASSERT_EQ(heard.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        const MIDIMessage::Bytes b = expected[k].message.bytes();
        EXPECT_EQ(heard[k].bytes, (std::vector<std::uint8_t>{b.status, b.data1, b.data2}));
        const double onset = double(heard[k].frame) - double(heard[0].frame);
        EXPECT_NEAR(onset, expected[k].beat * framesPerBeat, frames20ms);
    }
    EXPECT_NEAR(double(heard.back().frame) - double(heard.front().frame), 4.0 * 48000.0, frames30ms);
}

}  // namespace
}  // namespace fuzzmoor::test
