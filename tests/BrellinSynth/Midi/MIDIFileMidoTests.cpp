// Files we write read the same in an independent reader, and files it
// writes (with running status) read the same here; then one such file played
// through the engine's MIDI client over the test command's JACK server.
// The independent reader is Debian's python3-mido, run by /usr/bin/python3;
// without it these tests are skipped.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;

namespace fuzzmoor::test {
namespace {

// The system interpreter by its full path: another python3 found first on PATH need not see the
// packages Debian installs.
constexpr const char* python = "/usr/bin/python3";

// Prints one line per message of the file named by argv[1]: track, absolute
// tick, type and the fields by name; a set-tempo also its bpm. With a second
// argument, velocity-0 note-ons print as note-offs and SysEx is left out, so
// that a file can be compared with our rewrite of it.
constexpr const char* dumpScript = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
normalise = len(sys.argv) > 2
print('ticks_per_beat', f.ticks_per_beat, 'type', f.type)
for i, track in enumerate(f.tracks):
    tick = 0
    for msg in track:
        tick += msg.time
        d = msg.dict()
        kind = d.pop('type'); d.pop('time')
        if normalise and kind == 'sysex':
            continue
        if normalise and kind == 'note_on' and d['velocity'] == 0:
            kind = 'note_off'
        fields = ' '.join('%s=%s' % (k, d[k]) for k in sorted(d))
        if kind == 'set_tempo':
            fields += ' bpm=%r' % mido.tempo2bpm(d['tempo'])
        print(('%d %d %s %s' % (i, tick, kind, fields)).rstrip())
)";

// Writes the file mido makes (format 1, 96 ticks per quarter, running status).
constexpr const char* writeScript = R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
a = mido.MidiTrack(); f.tracks.append(a)
a.append(mido.MetaMessage('track_name', name='Piano', time=0))
a.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
a.append(mido.MetaMessage('time_signature', numerator=6, denominator=8, clocks_per_click=24, notated_32nd_notes_per_beat=8, time=0))
for n in (60, 64, 67):
    a.append(mido.Message('note_on', channel=0, note=n, velocity=90, time=0))
a.append(mido.Message('note_on', channel=0, note=60, velocity=0, time=96))
a.append(mido.Message('note_on', channel=0, note=64, velocity=0, time=0))
a.append(mido.Message('note_on', channel=0, note=67, velocity=0, time=0))
a.append(mido.Message('sysex', data=[0x7E, 0x7F, 0x09, 0x01], time=24))
for n in (62, 65, 69):
    a.append(mido.Message('note_on', channel=0, note=n, velocity=80, time=0))
a.append(mido.Message('note_on', channel=0, note=62, velocity=0, time=120))
a.append(mido.Message('note_on', channel=0, note=65, velocity=0, time=0))
a.append(mido.Message('note_on', channel=0, note=69, velocity=0, time=0))
b = mido.MidiTrack(); f.tracks.append(b)
b.append(mido.MetaMessage('track_name', name='Bass', time=0))
b.append(mido.Message('program_change', channel=1, program=33, time=0))
b.append(mido.Message('note_on', channel=1, note=36, velocity=100, time=0))
b.append(mido.Message('note_on', channel=1, note=36, velocity=0, time=144))
b.append(mido.Message('note_on', channel=1, note=43, velocity=100, time=0))
b.append(mido.Message('control_change', channel=1, control=64, value=127, time=48))
b.append(mido.Message('note_on', channel=1, note=43, velocity=0, time=48))
f.save(sys.argv[1])
)";

// Asks the same interpreter that later runs the scripts, so a mido installed for some other Python
// does not count.
bool midoAvailable() { return pythonImports(python, "mido"); }

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and the test would carry on. It has to be a test's first statement, before
// anything runs a script.
#define SKIP_WITHOUT_MIDO() \
    if (!midoAvailable())   \
    GTEST_SKIP() << "python3-mido is not installed for /usr/bin/python3 (scripts/packages.txt lists it)"

// The strings in args reach the script as sys.argv[1] onwards. Both scripts take the MIDI file's
// path there, one to read it and the other to save to it.
std::string runPython(const TempFolder& folder, const std::string& script, const std::vector<std::string>& args) {
    return runPythonScript(python, folder, script, args);
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) { writeFileBytes(path, bytes); }

// Covers the writer alone first, through mido's eyes, and then writer and reader together. A
// mistake made the same way in both of ours would cancel out in a round trip, but not in mido's
// listing.
TEST(MIDIFileMidoTest, WhatWeWriteMidoReads) {
    SKIP_WITHOUT_MIDO();
    // Beats are quarter notes, so at 480 ticks a quarter 1.25 is tick 600 and 2.75 is tick 1320.
    // The beats chosen fall on whole ticks and are exact as doubles, which the equality check at
    // the end of the test relies on. A track's name is given twice, as the field and as a
    // TrackName event, and the two must agree; track 0 has no such event and so no name.
    const MIDIFile model{
        1,
        480,
        {{0, std::nullopt,
          {event(0, 0, K::Tempo{500000}), event(0, 0, K::TimeSignature{3, 2, 24, 8}), event(0, 0, K::KeySignature{-3, 1}),
           event(0, 0, K::EndOfTrack{})}},
         {1, "Lead",
          {event(0, 1, K::TrackName{"Lead"}), event(0, 1, M::programChange(0, 5)), event(0, 1, M::controlChange(0, 7, 100)),
           event(0, 1, K::Lyric{"la"}), event(0, 1, M::noteOn(0, 60, 100)), event(0.5, 1, M::noteOff(0, 60, 0)),
           event(0.5, 1, M::noteOn(0, 62, 100)), event(1, 1, M::pitchBend(0, -8192)), event(1.25, 1, M::noteOff(0, 62, 0)),
           event(1.25, 1, M::noteOn(0, 64, 100)), event(1.5, 1, M::pitchBend(0, 8191)), event(2, 1, K::Marker{"Verse"}),
           event(2.75, 1, M::noteOff(0, 64, 0)), event(2.75, 1, M::noteOn(0, 65, 100)), event(3, 1, M::noteOff(0, 65, 0)),
           event(3, 1, K::EndOfTrack{})}},
         {2, "Bass",
          {event(0, 2, K::TrackName{"Bass"}), event(0, 2, M::noteOn(1, 36, 90)), event(0.5, 2, M::noteOff(1, 36, 64)),
           event(1.25, 2, M::noteOn(1, 43, 90)), event(2.75, 2, M::noteOff(1, 43, 64)), event(3, 2, K::EndOfTrack{})}}}};
    TempFolder folder;
    writeBytes(folder / "ours.mid", midiFileData(model));
    // The dump sorts fields by name, hence denominator before numerator. The time signature's
    // second number is a power of two: 2 in the model prints as denominator 4. A key signature of
    // -3 with mode 1 is three flats, minor, so Cm. A tempo of 500000 microseconds a quarter is
    // 60000000 / 500000 = 120 bpm. Pitch bends sit at both ends of their range, -8192 and 8191.
    const std::vector<std::string> expected = {
        "ticks_per_beat 480 type 1",
        "0 0 set_tempo tempo=500000 bpm=120.0",
        "0 0 time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=3",
        "0 0 key_signature key=Cm",
        "0 0 end_of_track",
        "1 0 track_name name=Lead",
        "1 0 program_change channel=0 program=5",
        "1 0 control_change channel=0 control=7 value=100",
        "1 0 lyrics text=la",
        "1 0 note_on channel=0 note=60 velocity=100",
        "1 240 note_off channel=0 note=60 velocity=0",
        "1 240 note_on channel=0 note=62 velocity=100",
        "1 480 pitchwheel channel=0 pitch=-8192",
        "1 600 note_off channel=0 note=62 velocity=0",
        "1 600 note_on channel=0 note=64 velocity=100",
        "1 720 pitchwheel channel=0 pitch=8191",
        "1 960 marker text=Verse",
        "1 1320 note_off channel=0 note=64 velocity=0",
        "1 1320 note_on channel=0 note=65 velocity=100",
        "1 1440 note_off channel=0 note=65 velocity=0",
        "1 1440 end_of_track",
        "2 0 track_name name=Bass",
        "2 0 note_on channel=1 note=36 velocity=90",
        "2 240 note_off channel=1 note=36 velocity=64",
        "2 600 note_on channel=1 note=43 velocity=90",
        "2 1320 note_off channel=1 note=43 velocity=64",
        "2 1440 end_of_track",
    };
    EXPECT_EQ(linesOf(runPython(folder, dumpScript, {(folder / "ours.mid").string()})), expected);
    // Compares whole models: format, division, names, and events with their beats and tracks.
    EXPECT_EQ(MIDIFile::read(folder / "ours.mid"), model);
}

TEST(MIDIFileMidoTest, WhatMidoWritesWeReadAndWriteBackTheSame) {
    SKIP_WITHOUT_MIDO();
    TempFolder folder;
    const std::string theirs = (folder / "theirs.mid").string();
    // Running status and velocity-0 note-ons come from mido here, so the reader meets forms that
    // our own writer did not produce.
    runPython(folder, writeScript, {theirs});
    const std::string written = readFileBytes(theirs);
    // midoWritten is also the file that the JACK test plays. This is an EXPECT, so after a
    // mismatch the test still goes on to check the file mido has just written.
    EXPECT_EQ(Bytes(written.begin(), written.end()), midoWritten) << "the fuzz corpus's copy is out of date";
    const MIDIFile file = MIDIFile::read(theirs);

    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.ticksPerQuarter, 96);
    ASSERT_EQ(file.tracks.size(), 2u);
    EXPECT_EQ(file.tracks[0].name, "Piano");
    EXPECT_EQ(file.tracks[1].name, "Bass");
    const std::vector<MIDIFileEvent> tempo = file.tempoMap();
    // An ASSERT, because the next lines index the first entry. 60000000 / 600000 gives the 100 bpm
    // expected below.
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].kind, K(K::Tempo{600000}));
    EXPECT_EQ(tempo[0].kind.bpm(), 100.0);
    // Index 2 because the track name and the tempo come first in the track. Denominator 8 is
    // stored as its power of two, 3.
    EXPECT_EQ(file.tracks[0].events.at(2).kind, K(K::TimeSignature{6, 3, 24, 8}));

    // Ticks are absolute, the running sum of the delta times in mido's script.
    struct Expected {
        int tick;
        M message;
    };
    // Both tracks merged by time, with track 0 first where ticks are equal: at 240 the two piano
    // note-offs precede the bass one. Velocity-0 note-ons are expected as note-offs. The SysEx is
    // missing but its delta still counts: the first chord ends at 96, the SysEx comes 24 later,
    // and the second chord starts with no delta of its own at 120.
    const std::vector<Expected> expected = {
        {0, M::noteOn(0, 60, 90)},    {0, M::noteOn(0, 64, 90)},      {0, M::noteOn(0, 67, 90)},
        {0, M::programChange(1, 33)}, {0, M::noteOn(1, 36, 100)},    {96, M::noteOff(0, 60, 0)},
        {96, M::noteOff(0, 64, 0)},   {96, M::noteOff(0, 67, 0)},     {120, M::noteOn(0, 62, 80)},
        {120, M::noteOn(0, 65, 80)},  {120, M::noteOn(0, 69, 80)},    {144, M::noteOff(1, 36, 0)},
        {144, M::noteOn(1, 43, 100)}, {192, M::controlChange(1, 64, 127)}, {240, M::noteOff(0, 62, 0)},
        {240, M::noteOff(0, 65, 0)},  {240, M::noteOff(0, 69, 0)},   {240, M::noteOff(1, 43, 0)},
    };
    const std::vector<MIDIFileEvent> channel = file.allChannelEvents();
    // The loop below indexes both lists with one counter, so unequal lengths have to end the test
    // here.
    ASSERT_EQ(channel.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k);
        // Ticks become beats by the file's 96 a quarter: tick 120 is beat 1.25.
        EXPECT_NEAR(channel[k].beat, expected[k].tick / 96.0, 1e-12);
        EXPECT_EQ(channel[k].midiMessage(), expected[k].message);
    }
    // Looks through the tracks themselves, since the merged list above would not show a SysEx that
    // was dropped only on merging.
    for (const MIDIFileTrack& track : file.tracks)
        for (const MIDIFileEvent& e : track.events)
            EXPECT_FALSE(e.midiMessage() && e.midiMessage()->kind() == M::Kind::sysex) << "SysEx is not kept";

    // Our rewrite cannot match mido's file line for line: it has no SysEx, and its releases are
    // note-offs. The dump's second argument evens out both differences. The script adds a
    // message's time before it skips a SysEx, so the ticks of later messages still agree.
    const std::string ours = (folder / "ours.mid").string();
    writeBytes(ours, midiFileData(file));
    const std::vector<std::string> theirLines = linesOf(runPython(folder, dumpScript, {theirs, "normalise"}));
    // Two empty dumps would compare equal. The 18 channel messages are all printed along with the
    // header line and the meta events, so a complete dump has more than 18 lines.
    EXPECT_GT(theirLines.size(), expected.size());
    EXPECT_EQ(linesOf(runPython(folder, dumpScript, {ours, "normalise"})), theirLines);
}

}  // namespace
}  // namespace fuzzmoor::test
