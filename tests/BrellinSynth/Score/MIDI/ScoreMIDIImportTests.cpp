// A parsed MIDI file read into a score: the tempo and metre found first, notes
// paired last in, first out, laid one after another with rests in the gaps,
// the parts' names and channels, and files whose times run far beyond any
// score, which give a bounded score instead of stopping the program.
#include "BrellinSynth/Score/MIDI/ScoreMIDIImport.h"

#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;

namespace fuzzmoor::test {
namespace {

/// "r2.5" for a rest, "n60:1@90" for a note of MIDI 60, 1 beat, velocity byte 90.
std::string describe(const std::vector<ScoreElement>& elements) {
    std::ostringstream out;
    for (const ScoreElement& element : elements) {
        if (!out.str().empty()) out << ' ';
        if (const auto* rest = element.rest()) {
            out << 'r' << rest->duration.quarterBeats();
        } else if (const auto* note = element.note()) {
            out << 'n' << note->pitch.as<Pitch::Midi>()->note << ':' << note->duration.quarterBeats() << '@'
                << static_cast<int>(roundHalfAwayFromZero(note->dynamic.amplitude() * 127.0));
        } else {
            out << element.kindName();
        }
    }
    return out.str();
}

MIDIFileTrack trackOf(int index, std::vector<MIDIFileEvent> events, std::optional<std::string> name = std::nullopt) {
    for (MIDIFileEvent& e : events) e.trackIndex = index;
    return {index, std::move(name), std::move(events)};
}

MIDIFileEvent at(double beat, K kind) { return event(beat, 0, std::move(kind)); }

TEST(ScoreMIDIImportTest, TheFirstTempoAndTheFirstTimeSignatureAnywhereSetTheScores) {
    struct Case {
        const char* name;
        std::vector<MIDIFileTrack> tracks;
        double bpm;
        std::int64_t numerator, denominator;
        std::vector<std::int64_t> grouping;
    };
    const Case cases[] = {
        {"nothing: 120 bpm in 4/4", {trackOf(0, {at(0, M::noteOn(0, 60, 90))})}, 120.0, 4, 4, {1, 1, 1, 1}},
        {"500,000 microseconds", {trackOf(0, {at(0, K::Tempo{500000})})}, 120.0, 4, 4, {1, 1, 1, 1}},
        {"400,000 microseconds, then 600,000 ignored",
         {trackOf(0, {at(0, K::Tempo{400000}), at(1, K::Tempo{600000})})}, 150.0, 4, 4, {1, 1, 1, 1}},
        {"a zero tempo does not count", {trackOf(0, {at(0, K::Tempo{0}), at(2, K::Tempo{600000})})}, 100.0, 4, 4,
         {1, 1, 1, 1}},
        {"6/8 in the second track groups 3 + 3",
         {trackOf(0, {at(0, K::Tempo{500000})}), trackOf(1, {at(0, K::TimeSignature{6, 3, 24, 8})})}, 120.0, 6, 8,
         {3, 3}},
        {"12/8", {trackOf(0, {at(0, K::TimeSignature{12, 3, 24, 8}), at(4, K::TimeSignature{2, 2, 24, 8})})}, 120.0,
         12, 8, {3, 3, 3, 3}},
        {"3/8 counts in ones", {trackOf(0, {at(0, K::TimeSignature{3, 3, 24, 8})})}, 120.0, 3, 8, {1, 1, 1}},
        {"6/4 counts in ones", {trackOf(0, {at(0, K::TimeSignature{6, 2, 24, 8})})}, 120.0, 6, 4,
         {1, 1, 1, 1, 1, 1}},
        {"12/16 in threes", {trackOf(0, {at(0, K::TimeSignature{12, 4, 24, 8})})}, 120.0, 12, 16, {3, 3, 3, 3}},
        {"numerator 0 is 1", {trackOf(0, {at(0, K::TimeSignature{0, 2, 24, 8})})}, 120.0, 1, 4, {1}},
        {"an exponent above 30 is 30", {trackOf(0, {at(0, K::TimeSignature{2, 200, 24, 8})})}, 120.0, 2,
         std::int64_t{1} << 30, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Score score = scoreFromMIDIFile({1, 96, c.tracks}, "Piano", true);
        EXPECT_EQ(score.bpm, c.bpm);
        EXPECT_EQ(score.timeSignature.numerator(), c.numerator);
        EXPECT_EQ(score.timeSignature.denominator(), c.denominator);
        EXPECT_EQ(score.timeSignature.beatGrouping(), c.grouping);
        EXPECT_TRUE(score.tempoChanges.empty());
        EXPECT_EQ(score.keySignature, KeySignature::cMajor);
    }
}

// Each row: one track's events and the part's elements.
TEST(ScoreMIDIImportTest, NotesPairLastInFirstOutAndFollowEachOtherFromACursor) {
    struct Case {
        const char* name;
        std::vector<MIDIFileEvent> events;
        std::string elements;
    };
    const Case cases[] = {
        {"a note-off ends a note; the gap before it is a rest",
         {at(2.5, M::noteOn(0, 60, 90)), at(3, M::noteOff(0, 60, 64))}, "r2.5 n60:0.5@90"},
        {"a velocity-0 note-on ends a note like a note-off",
         {at(0, M::noteOn(0, 60, 90)), at(1, M::noteOn(0, 60, 0))}, "n60:1@90"},
        {"the second note-on takes the first note-off",
         {at(0, M::noteOn(0, 60, 90)), at(1, M::noteOn(0, 60, 80)), at(2, M::noteOff(0, 60, 0)),
          at(3, M::noteOff(0, 60, 0))},
         "n60:3@90 n60:1@80"},
        {"three notes at once become three in a row, ascending",
         {at(0, M::noteOn(0, 67, 90)), at(0, M::noteOn(0, 60, 90)), at(0, M::noteOn(0, 64, 90)),
          at(1, M::noteOff(0, 60, 0)), at(1, M::noteOff(0, 64, 0)), at(1, M::noteOff(0, 67, 0))},
         "n60:1@90 n64:1@90 n67:1@90"},
        {"a note never switched off ends at the track's last event",
         {at(0, M::noteOn(0, 60, 90)), at(4, K::Marker{"end"})}, "n60:4@90"},
        {"and is 0 long when it is that event", {at(1, M::noteOn(0, 60, 90))}, "r1 n60:0@90"},
        {"leftovers end in (channel, note) order, oldest first",
         {at(0, M::noteOn(1, 50, 10)), at(0, M::noteOn(0, 70, 20)), at(0, M::noteOn(0, 70, 30)),
          at(2, M::noteOn(0, 40, 40))},
         "n50:2@10 n70:2@20 n70:2@30 n40:0@40"},
        {"keys are per channel, a stray note-off is ignored, and ties keep pairing order",
         {at(0, M::noteOn(0, 60, 90)), at(0, M::noteOn(1, 60, 91)), at(0.5, M::noteOff(2, 60, 0)),
          at(1, M::noteOff(1, 60, 0)), at(2, M::noteOff(0, 60, 0))},
         "n60:1@91 n60:2@90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Score score = scoreFromMIDIFile({1, 96, {trackOf(0, c.events)}}, "Piano", true);
        ASSERT_EQ(score.parts.size(), 1u);
        EXPECT_EQ(describe(score.parts[0].elements), c.elements);
    }
}

TEST(ScoreMIDIImportTest, PartsTakeTheTrackNameOrTheDefaultAndTheFirstChannelMessagesChannel) {
    const MIDIFile file{
        1,
        96,
        {trackOf(0, {at(0, K::Tempo{500000})}),
         trackOf(1, {at(0, M::controlChange(5, 7, 100)), at(0, M::noteOn(6, 60, 90)), at(1, M::noteOff(6, 60, 0))}),
         trackOf(2, {at(0, M::programChange(3, 1)), at(1, M::controlChange(3, 64, 0))}),
         trackOf(3, {at(0, M::noteOn(2, 62, 90)), at(1, M::noteOff(2, 62, 0))}, "Bass")}};
    struct Case {
        bool skipEmptyTracks;
        std::vector<std::string> names;
        std::vector<int> channels;
    };
    for (const Case& c : {Case{true, {"Piano 1", "Bass"}, {5, 2}},
                          Case{false, {"Piano 0", "Piano 1", "Piano 2", "Bass"}, {0, 5, 3, 2}}}) {
        SCOPED_TRACE(c.skipEmptyTracks ? "skipping empty tracks" : "keeping them");
        const Score score = scoreFromMIDIFile(file, "Piano", c.skipEmptyTracks);
        std::vector<std::string> names, ids;
        std::vector<int> channels;
        for (const ScorePart& part : score.parts) {
            names.push_back(part.name);
            ids.push_back(part.id);
            channels.push_back(part.channel);
            EXPECT_EQ(part.clef, Clef::treble);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ids, c.names);
        EXPECT_EQ(channels, c.channels);
    }
}

/// A format-0 file at division 3: `count` note-ons, each after a maximal delta.
/// A third of a tick is no fraction of a power of two, so every length lies
/// on the finest time grid, where sums of such lengths soon need more than 64
/// bits.
Bytes maximalDeltas(int count, bool overlapping) {
    Bytes body;
    for (int k = 0; k < count; ++k) {
        body = body + Bytes{0xFF, 0xFF, 0xFF, 0x7F, 0x90, std::uint8_t(k % 128), 0x40};
        if (!overlapping) body = body + Bytes{0x00, 0x80, std::uint8_t(k % 128), 0x00};
    }
    body = body + Bytes{0x00, 0xFF, 0x2F, 0x00};
    return header(0, 1, 3) + track(body);
}

// Notes 2^28 ticks apart soon lie past any time the score can sum; the
// import keeps what lies within 2^31 quarters and the export writes it.
TEST(ScoreMIDIImportTest, AFileOfMaximalDeltasGivesABoundedScore) {
    for (const bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping ? "notes never switched off" : "notes switched off at once");
        const MIDIFile file = MIDIFile::parse(maximalDeltas(5000, overlapping));
        const Score score = scoreFromMIDIFile(file, "Piano", true);
        ASSERT_EQ(score.parts.size(), 1u);
        const std::vector<ScoreEvent> events = score.lowerToEvents();
        ASSERT_FALSE(events.empty());
        for (const ScoreEvent& e : events) EXPECT_LE(e.beat + e.duration, scoreImportHorizonBeats);
        // Switched off at once, the notes within the horizon; never switched
        // off, each lasts to the track's end and only the first fits.
        EXPECT_EQ(events.size(), overlapping ? 1u : 24u);
        const MIDIFile again = MIDIFile::parse(scoreMIDIFileData(score));
        EXPECT_EQ(again.tracks.size(), 2u);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
