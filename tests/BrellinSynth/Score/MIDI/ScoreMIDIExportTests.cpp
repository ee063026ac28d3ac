// A score written as a Standard MIDI File: the header and conductor track,
// each part's track byte for byte, the ticks, velocities and channels of its
// notes, and the tempos and metres a finished score may hold but the format
// cannot say exactly.
#include "BrellinSynth/Score/MIDI/ScoreMIDIExport.h"

#include "BrellinSynth/Midi/MIDIFile.h"
#include "tests/BrellinSynth/Score/MIDI/ScoreMIDITestScores.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace brellin;
using namespace brellin::scoretest;

namespace fuzzmoor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Entry = ScoreTickEntry;
constexpr auto on = ScoreTickEntry::Kind::noteOn;
constexpr auto off = ScoreTickEntry::Kind::noteOff;

// Takes the left side by value, so a chain of + keeps extending one temporary. Bytes is only an
// alias of a std::vector, so argument-dependent lookup looks in std; the tests find this operator
// because they share its namespace.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/// The 22-byte header chunk and conductor chunk head, then the 19 bytes.
Bytes fileHead(std::uint16_t tracks, std::uint16_t division, Bytes tempo, std::uint8_t nn, std::uint8_t dd) {
    // Multi-byte numbers are big-endian, hence the shifts. The fixed length 19 is 7 bytes of tempo
    // event, 8 of time signature and 4 of end of track, so `tempo` must hold exactly three bytes.
    // `dd` is the power of two of the denominator: 2 stands for 4.
    return Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, std::uint8_t(tracks >> 8), std::uint8_t(tracks),
                 std::uint8_t(division >> 8), std::uint8_t(division), 'M', 'T', 'r', 'k', 0, 0, 0, 19, 0x00, 0xFF, 0x51,
                 0x03} +
           tempo + Bytes{0x00, 0xFF, 0x58, 0x04, nn, dd, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00};
}

TEST(ScoreMIDIExportTest, AScoreWithoutPartsIsTheHeaderAndTheConductorTrack) {
    const Score score = Score::fromParts({.bpm = 120.0});
    // Without an argument the division is 480. The track count is 1 because the conductor track
    // counts too, and 120 bpm is 60,000,000 / 120 = 500,000 microseconds per quarter, 0x07A120.
    const Bytes bytes = scoreMIDIFileData(score);
    EXPECT_EQ(bytes.size(), 41u);
    EXPECT_EQ(bytes, fileHead(1, 480, {0x07, 0xA1, 0x20}, 4, 2));
}

// Tempos and metres the score model accepts, including those the format has
// no exact field for: they are clamped, never stop the program.
TEST(ScoreMIDIExportTest, TheConductorTrackWritesEveryTempoAndMetreAFinishedScoreCanHold) {
    struct Case {
        const char* name;
        double bpm;
        TimeSignature timeSignature;
        Bytes tempo;
        std::uint8_t nn, dd;
    };
    // The tempo field is 60,000,000 / bpm held within 1 to 0xFFFFFF. 2 bpm gives 30,000,000, above
    // 16,777,215; 0.01 bpm gives 6,000,000,000, which would also wrap a 32-bit integer if
    // converted before clamping; 1e12 bpm gives 0.00006, raised to 1. A denominator of 3 lies
    // between 2 and 4, so its exponent is 1.
    const Case cases[] = {
        {"120 bpm in 4/4", 120.0, TimeSignature::fourFour(), {0x07, 0xA1, 0x20}, 4, 2},
        {"6/8", 120.0, TimeSignature::sixEight(), {0x07, 0xA1, 0x20}, 6, 3},
        {"a denominator of 3 writes the power of two below it", 120.0, TimeSignature(7, 3), {0x07, 0xA1, 0x20}, 7, 1},
        {"a denominator of 1", 120.0, TimeSignature(3, 1), {0x07, 0xA1, 0x20}, 3, 0},
        {"2 bpm needs more than 24 bits: the slowest tempo the field holds", 2.0, TimeSignature::fourFour(),
         {0xFF, 0xFF, 0xFF}, 4, 2},
        {"0.01 bpm needs more than 32 bits", 0.01, TimeSignature::fourFour(), {0xFF, 0xFF, 0xFF}, 4, 2},
        {"just fits 24 bits", 60'000'000.0 / 16'777'215.0, TimeSignature::fourFour(), {0xFF, 0xFF, 0xFF}, 4, 2},
        {"the fastest tempo is one microsecond", 1e12, TimeSignature::fourFour(), {0x00, 0x00, 0x01}, 4, 2},
        {"a numerator above 255 is clamped", 120.0, TimeSignature(300, 4), {0x07, 0xA1, 0x20}, 255, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Score score = Score::fromParts({.bpm = c.bpm, .timeSignature = c.timeSignature});
        EXPECT_EQ(scoreMIDIFileData(score, 96), fileHead(1, 96, c.tempo, c.nn, c.dd));
    }
}

TEST(ScoreMIDIExportTest, EachPartIsATrackWithItsNameItsNotesAndAnEnd) {
    const Score score = Score::fromParts(
        {.parts = {ScorePart({.name = "A", .channel = 9, .elements = {plainNote(Pitch::midi(60), NoteDuration::quarter)}}),
                   ScorePart({.name = "", .channel = 0, .elements = {}})}});
    // Status 0x99 is a note-on for channel 9 and 0x89 its note-off, written in full without
    // running status. Velocity 76 is 0.6 * 127 = 76.2 rounded. The delta 0x83 0x60 carries seven
    // bits per byte: 3 * 128 + 96 = 480 ticks, one quarter.
    const Bytes a = {0x00, 0xFF, 0x03, 0x01, 'A', 0x00, 0x99, 60, 76, 0x83, 0x60, 0x89, 60, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // An empty name still writes its event, with length 0, so a part without notes takes 8 bytes.
    const Bytes empty = {0x00, 0xFF, 0x03, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(scoreMIDITrackData(score.parts[0], 480), a);
    EXPECT_EQ(scoreMIDITrackData(score.parts[1], 480), empty);
    const Bytes expected = fileHead(3, 480, {0x07, 0xA1, 0x20}, 4, 2) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 18} + a +
                           Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 8} + empty;
    EXPECT_EQ(scoreMIDIFileData(score), expected);
    // Our own reader takes it as written.
    const MIDIFile file = MIDIFile::parse(expected);
    ASSERT_EQ(file.tracks.size(), 3u);
    EXPECT_EQ(file.tracks[1].name, "A");
    EXPECT_EQ(file.tracks[2].name, "");
}

// Each row: one part's elements and the entries its track gets (at 480 ticks
// per quarter unless the row says otherwise), in written order.
TEST(ScoreMIDIExportTest, NotesBecomeRoundedTicksVelocitiesAndChannelsInWrittenOrder) {
    const NoteDuration q = NoteDuration::quarter;
    const Pitch c4 = Pitch::midi(60);
    struct Case {
        const char* name;
        std::vector<ScoreElement> elements;
        int channel;
        // Ticks here are absolute, counted from the part's start; deltas appear only in the track
        // bytes.
        std::vector<Entry> entries;
        int ticksPerQuarter = 480;
    };
    // Legato gives 1.05 * 480 = 504 ticks. Velocity 0.5 * 127 = 63.5 rounds to 64, and 0 becomes 1
    // because a note-on with velocity 0 means note-off. Notes that can't be written still take
    // their time: four skipped quarters put the A4 at 4 * 480 = 1920. In the last row, at 512
    // ticks per quarter, the start 0.5 rounds to 1 and the end 0.75 also rounds to 1, so the off
    // moves to 2.
    const Case cases[] = {
        {"a legato quarter sounds 1.05 beats", {plainNote(c4, q, 0.6, Articulation::legato)}, 0,
         {{0, on, 0, 60, 76}, {504, off, 0, 60, 0}}},
        {"a staccato quarter half as long", {plainNote(c4, q, 0.6, Articulation::staccato)}, 3,
         {{0, on, 3, 60, 76}, {240, off, 3, 60, 0}}},
        {"a zero-length note still ends a tick later", {plainNote(c4, NoteDuration::zero)}, 0,
         {{0, on, 0, 60, 76}, {1, off, 0, 60, 0}}},
        {"an off and an on at one tick: the off first",
         {plainNote(c4, q), plainNote(Pitch::midi(62), q)}, 0,
         {{0, on, 0, 60, 76}, {480, off, 0, 60, 0}, {480, on, 0, 62, 76}, {960, off, 0, 62, 0}}},
        {"velocity 0.5 rounds up to 64, 0 is raised to 1, 1 is 127",
         {plainNote(c4, q, 0.5), plainNote(c4, q, 0.0), plainNote(c4, q, 1.0)}, 0,
         {{0, on, 0, 60, 64}, {480, off, 0, 60, 0}, {480, on, 0, 60, 1}, {960, off, 0, 60, 0}, {960, on, 0, 60, 127},
          {1440, off, 0, 60, 0}}},
        {"pitches without a MIDI note give nothing; 441 Hz is A4",
         {plainNote(Pitch::midi(128), q), plainNote(Pitch::midi(-1), q), plainNote(Pitch::freq(20000), q),
          plainNote(Pitch::named(NoteName::cNatural, std::numeric_limits<std::int64_t>::max()), q),
          plainNote(Pitch::freq(441), q), plainNote(Pitch::named(NoteName::bFlat, 3), q)},
         0,
         {{1920, on, 0, 69, 76}, {2400, off, 0, 69, 0}, {2400, on, 0, 58, 76}, {2880, off, 0, 58, 0}}},
        {"a voice from the part's start: at one tick every off before every on, otherwise in lowering order",
         {plainNote(c4, NoteDuration::half), plainNote(Pitch::midi(62), q),
          ScoreElement::makeVoice(2, std::vector<ScoreElement>{plainNote(Pitch::midi(64), q), plainNote(Pitch::midi(65), q)})},
         0,
         {{0, on, 0, 60, 76}, {0, on, 0, 64, 76}, {480, off, 0, 64, 0}, {480, on, 0, 65, 76}, {960, off, 0, 60, 0},
          {960, off, 0, 65, 0}, {960, on, 0, 62, 76}, {1440, off, 0, 62, 0}}},
        {"half ticks round up, and an end that rounds onto the start moves a tick on",
         {ScoreElement::rest(NoteDuration::beats(1.0 / 1024)), plainNote(c4, NoteDuration::beats(1.0 / 2048))}, 0,
         {{1, on, 0, 60, 76}, {2, off, 0, 60, 0}}, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Score score = onePartScore(c.elements, c.channel);
        EXPECT_EQ(scoreTickEntries(score.parts[0], c.ticksPerQuarter), c.entries);
    }
}

TEST(ScoreMIDIExportTest, TicksBeyondFourByteDeltasAreClampedAndTheFileStillReads) {
    // 2^28 quarters at 480 ticks lie far past the largest delta.
    const Score score = onePartScore({ScoreElement::rest(NoteDuration::beats(268435456.0)),
                                      plainNote(Pitch::midi(60), NoteDuration::quarter)});
    // A delta has at most four bytes of seven bits, so its limit is 0x0FFFFFFF. The rest alone is
    // 2^28 * 480 = 128,849,018,880 ticks; the note-on is held at the limit and the note-off
    // follows one tick later, a delta of 1.
    const std::vector<Entry> entries = scoreTickEntries(score.parts[0], 480);
    EXPECT_EQ(entries, (std::vector<Entry>{{0x0FFFFFFF, on, 0, 60, 76}, {0x10000000, off, 0, 60, 0}}));
    const MIDIFile file = MIDIFile::parse(scoreMIDIFileData(score));
    ASSERT_EQ(file.tracks.size(), 2u);
    // Name, note-on, note-off and end of track: none is lost to the clamping.
    EXPECT_EQ(file.tracks[1].events.size(), 4u);
}

TEST(ScoreMIDIExportDeathTest, TicksPerQuarterOutsideTheDivisionRangeStopTheProgram) {
    // The threadsafe style runs the test binary again for each death check instead of continuing
    // in a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Score score = Score::fromParts({});
    // Both values sit just outside 1 to 32767. The division is a 16-bit field whose top bit
    // selects SMPTE timing, which leaves 15 bits for ticks per quarter.
    EXPECT_DEATH(scoreMIDIFileData(score, 0), "ticks per quarter 0");
    EXPECT_DEATH(scoreMIDIFileData(score, 32768), "ticks per quarter 32768");
}

}  // namespace
}  // namespace fuzzmoor::test
