// Scores through MIDI files with an outside reader and writer: the short
// score exported and read by python3-mido note for note, imported back into
// an equal score, and a file mido writes imported. Mido runs under the
// interpreter CMake found for it (/usr/bin first, where Debian's package
// installs); without it the mido tests are skipped.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"
#include "BrellinSynth/Score/MIDI/ScoreMIDIImport.h"
#include "tests/BrellinSynth/Score/Model/ShortScore.h"
#include "tests/support/FileBytes.h"
#include "tests/support/PythonPeer.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

#ifndef FUZZMOOR_SYSTEM_PYTHON3
#define FUZZMOOR_SYSTEM_PYTHON3 ""
#endif
const std::string python = FUZZMOOR_SYSTEM_PYTHON3;

// GTEST_SKIP returns from the function it stands in, so this is a macro used directly in a test
// body: in a helper function it would leave only the helper, and the test would run on without
// mido.
#define SKIP_WITHOUT_MIDO()                                                                          \
    if (!pythonImports(python, "mido"))                                                              \
    GTEST_SKIP() << "python3-mido is not installed for " << (python.empty() ? "python3" : python) \
                 << " (scripts/packages.txt lists it)"

// Prints the file named by argv[1], one line per message with its track and
// absolute tick, then saves what it read as argv[2].
constexpr const char* dumpAndSaveScript = R"(
import sys, mido
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'ticks', f.ticks_per_beat, 'tracks', len(f.tracks))
for i, track in enumerate(f.tracks):
    tick = 0
    for m in track:
        tick += m.time
        if m.type == 'track_name': print(i, tick, 'name', m.name)
        elif m.type == 'set_tempo': print(i, tick, 'set_tempo', m.tempo)
        elif m.type == 'time_signature':
            print(i, tick, 'time_signature', m.numerator, m.denominator, m.clocks_per_click, m.notated_32nd_notes_per_beat)
        elif m.type in ('note_on', 'note_off'): print(i, tick, m.type, m.note, m.velocity, m.channel)
        elif m.type == 'end_of_track': print(i, tick, 'end')
        else: print(i, tick, m.type)
f.save(sys.argv[2])
)";

// Format 1 at 96 ticks per quarter: the tempo in the first track; in the
// second a 6/8 metre, a note on channel 2 at tick 240 ended by a velocity-0
// note-on, then two notes in a row.
constexpr const char* writeScript = R"(
import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=96)
a = mido.MidiTrack(); f.tracks.append(a)
a.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
b = mido.MidiTrack(); f.tracks.append(b)
b.append(mido.MetaMessage('time_signature', numerator=6, denominator=8, clocks_per_click=24, notated_32nd_notes_per_beat=8, time=0))
b.append(mido.Message('note_on', channel=2, note=60, velocity=100, time=240))
b.append(mido.Message('note_on', channel=2, note=60, velocity=0, time=48))
b.append(mido.Message('note_on', channel=2, note=62, velocity=90, time=0))
b.append(mido.Message('note_off', channel=2, note=62, velocity=0, time=96))
b.append(mido.Message('note_on', channel=2, note=64, velocity=80, time=0))
b.append(mido.Message('note_off', channel=2, note=64, velocity=0, time=48))
f.save(sys.argv[1])
)";

/// (track, tick, kind, note, velocity, channel) of a note line.
using NoteLine = std::tuple<int, long, std::string, int, int, int>;

// Each line is read as track, tick and kind. The dump's first line starts with a word, so reading
// the track fails, the kind stays empty and the line is passed over, just as tempo, name and end
// lines are by their kind. The notes keep the order of the dump.
std::vector<NoteLine> noteLines(const std::vector<std::string>& lines) {
    std::vector<NoteLine> notes;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        int track = 0, note = 0, velocity = 0, channel = 0;
        long tick = 0;
        std::string kind;
        in >> track >> tick >> kind;
        if (kind != "note_on" && kind != "note_off") continue;
        in >> note >> velocity >> channel;
        notes.emplace_back(track, tick, kind, note, velocity, channel);
    }
    return notes;
}

// The tick of a beat at 480 ticks a quarter, the division the exports here are made with; the two
// must change together. A beat of 4/3 is tick 640, and 2.5 is 1200.
long ticks(double beats) { return static_cast<long>(roundHalfAwayFromZero(beats * 480)); }

TEST(ScoreMIDIMidoTest, MidoReadsTheExportedShortScoreNoteForNoteAndWritesItBackUnchanged) {
    SKIP_WITHOUT_MIDO();
    const Score score = scoretest::shortScore();
    const Bytes ours = scoreMIDIFileData(score, 480);
    TempFolder folder;
    writeFileBytes(folder / "ours.mid", ours);
    // One run of the script gives both results: the printed lines checked first, and theirs.mid,
    // which is compared byte for byte at the end.
    const std::vector<std::string> lines =
        linesOf(runPythonScript(python, folder, dumpAndSaveScript,
                                {(folder / "ours.mid").string(), (folder / "theirs.mid").string()}));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "type 1 ticks 480 tracks 3");
    // Four lines after the first are copied by iterator below, so a shorter dump has to end the
    // test here.
    ASSERT_GE(lines.size(), 5u);
    const std::vector<std::string> head(lines.begin() + 1, lines.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"0 0 set_tempo 500000", "0 0 time_signature 4 4 24 8", "0 0 end",
                                              "1 0 name Melody"}));

    // The lowered events, as the file should hold them, in any order.
    std::vector<NoteLine> expected;
    // Part p is expected in track p + 1, since track 0 holds the tempo and metre and no notes.
    const auto parts = score.lowerPartsToEvents();
    for (std::size_t p = 0; p < parts.size(); ++p)
        for (const ScoreEvent& e : parts[p].second) {
            const int note = *e.pitch.midiNote();
            const int velocity = static_cast<int>(roundHalfAwayFromZero(e.velocity * 127));
            expected.emplace_back(int(p) + 1, ticks(e.beat), "note_on", note, velocity, e.channel);
            // The end is rounded to a tick as one sum, beat plus gated duration, not as a rounded
            // start plus a rounded length, which could differ by a tick. A note-off carries
            // velocity 0.
            expected.emplace_back(int(p) + 1, ticks(e.beat + e.gatedDuration()), "note_off", note, 0, e.channel);
        }
    std::vector<NoteLine> read = noteLines(lines);
    // Only a copy is sorted. The loop further down needs the dump's own order, in which the ticks
    // of a track never go back, to compare the onsets as plain lists.
    std::vector<NoteLine> sortedRead = read;
    std::sort(sortedRead.begin(), sortedRead.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedRead, expected);

    // The figures the score's bars give, read off mido's lines.
    std::vector<long> melodyOns, bassOns;
    // No tick is negative, so -1 left over means that no such note-off was read.
    long staccatoOff = -1, lastBassOff = -1;
    for (const auto& [track, tick, kind, note, velocity, channel] : read) {
        if (kind == "note_on") {
            (track == 1 ? melodyOns : bassOns).push_back(tick);
            EXPECT_EQ(velocity, track == 1 ? 76 : 95);
            EXPECT_EQ(channel, track - 1);
        } else if (track == 1 && note == 64) {
            staccatoOff = tick;
        } else if (track == 2) {
            lastBassOff = std::max(lastBassOff, tick);
        }
    }
    // The triplet shows as steps of 160 from 480. The tied B sounds once, at 960, and the next
    // onset comes three beats later at 2400. From 3840 five notes share one beat, 96 ticks each.
    EXPECT_EQ(melodyOns, (std::vector<long>{0, 480, 640, 800, 960, 2400, 2880, 3840, 3936, 4032, 4128, 4224, 4320, 5280}));
    EXPECT_EQ(bassOns, (std::vector<long>{1920, 3840, 5280}));
    // This is 720 ticks after the last melody onset at 5280, half the 1440 ticks between the last
    // bass onset, also at 5280, and its note-off at 6720.
    EXPECT_EQ(staccatoOff, 6000);
    EXPECT_EQ(lastBassOff, 6720);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "2 0 name Bass"), lines.end());

    // Equal bytes ask for more than equal notes: the order of events at one tick, the metre's last
    // two fields and the way each event is encoded must agree too.
    const std::string theirs = readFileBytes(folder / "theirs.mid");
    EXPECT_EQ(Bytes(theirs.begin(), theirs.end()), ours);
}

// Needs no outside tool: our own reader takes the exported bytes back.
TEST(ScoreMIDIRoundTripTest, TheExportedShortScoreImportsAsAnEqualScore) {
    const Score original = scoretest::shortScore();
    const Bytes bytes = scoreMIDIFileData(original, 480);
    // The tempo track has no notes and is skipped, which leaves two parts. Both tracks are named,
    // so the default name "Piano" is not used.
    const Score imported = scoreFromMIDIFile(MIDIFile::parse(bytes), "Piano", true);
    ASSERT_EQ(imported.parts.size(), 2u);
    EXPECT_EQ(imported.parts[0].name, "Melody");
    EXPECT_EQ(imported.parts[1].name, "Bass");
    EXPECT_EQ(imported.parts[0].channel, 0);
    EXPECT_EQ(imported.parts[1].channel, 1);
    EXPECT_EQ(imported.bpm, 120.0);
    EXPECT_EQ(imported.timeSignature, TimeSignature::fourFour());

    const std::vector<ScoreEvent> before = original.lowerToEvents(), after = imported.lowerToEvents();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(after[k].pitch.midiNote(), before[k].pitch.midiNote());
        EXPECT_EQ(ticks(after[k].beat), ticks(before[k].beat));
        // The file holds only when a key goes down and up, so an imported note lasts as long as
        // the original sounded, not as long as it was written. Both ends are rounded separately,
        // as they are in the file.
        EXPECT_EQ(ticks(after[k].duration), ticks(before[k].beat + before[k].gatedDuration()) - ticks(before[k].beat));
        EXPECT_EQ(roundHalfAwayFromZero(after[k].velocity * 127), roundHalfAwayFromZero(before[k].velocity * 127));
    }
    // Gating is already part of the imported lengths, so a second export must not shorten the
    // notes again: an imported note that still carried a staccato would end too early here.
    EXPECT_EQ(scoreMIDIFileData(imported, 480), bytes);
}

// The script's values carry through as follows: 400,000 microseconds a quarter is 150 bpm, and the
// metre counts although it stands in the second track. At 96 ticks a quarter the first note starts
// at 240 / 96 = 2.5 beats and lasts 48 / 96 = 0.5.
TEST(ScoreMIDIMidoTest, AFileMidoWritesImports) {
    SKIP_WITHOUT_MIDO();
    TempFolder folder;
    runPythonScript(python, folder, writeScript, {(folder / "theirs.mid").string()});
    const Score score = scoreFromMIDIFile(MIDIFile::read(folder / "theirs.mid"), "Piano", true);
    EXPECT_EQ(score.bpm, 150.0);
    EXPECT_EQ(score.timeSignature.numerator(), 6);
    EXPECT_EQ(score.timeSignature.denominator(), 8);
    EXPECT_EQ(score.timeSignature.beatGrouping(), (std::vector<std::int64_t>{3, 3}));
    ASSERT_EQ(score.parts.size(), 1u);
    // The number is the track's index in the file. The skipped tempo track still counts, so the
    // only part is number 1, not 0.
    EXPECT_EQ(score.parts[0].name, "Piano 1");
    EXPECT_EQ(score.parts[0].channel, 2);
    ASSERT_FALSE(score.parts[0].elements.empty());
    ASSERT_NE(score.parts[0].elements[0].rest(), nullptr);
    EXPECT_EQ(score.parts[0].elements[0].rest()->duration, NoteDuration::beats(2.5));
    std::vector<std::tuple<double, int, double>> triples;
    for (const ScoreEvent& e : score.lowerToEvents()) triples.emplace_back(e.beat, *e.pitch.midiNote(), e.duration);
    // Each of these beats and lengths is a whole number of halves, which a double holds exactly,
    // so no tolerance is needed.
    EXPECT_EQ(triples, (std::vector<std::tuple<double, int, double>>{{2.5, 60, 0.5}, {3.0, 62, 1.0}, {4.0, 64, 0.5}}));
}

}  // namespace
}  // namespace fuzzmoor::test
