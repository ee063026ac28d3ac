// Reading and writing Standard MIDI Files: the reader's rules and errors on
// hand-made bytes, the byte writers, and models written and read back.
#include "BrellinSynth/Midi/MIDIFile.h"
#include "BrellinSynth/Midi/MIDIFileError.h"
#include "BrellinSynth/Midi/MIDIFileWriting.h"
#include "tests/BrellinSynth/Midi/MIDIFileTestModels.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace brellin;
using namespace fuzzmoor::test::midifile;

namespace fuzzmoor::test {
namespace {

// An empty result means the bytes parsed; the model itself is thrown away. Only a MIDIFileError is
// turned into a value, so an exception of another type leaves this function and fails the calling
// test by itself.
std::optional<MIDIFileError> parseError(const Bytes& bytes) {
    try {
        MIDIFile::parse(bytes);
    } catch (const MIDIFileError& error) {
        return error;
    }
    return std::nullopt;
}

// The index goes into the track alone. Each event carries a track index of its own, set through
// event(), and the two have to agree for a comparison with a parsed model to hold.
MIDIFileTrack trackOf(int index, std::optional<std::string> name, std::vector<MIDIFileEvent> events) {
    return {index, std::move(name), std::move(events)};
}

// Whole models are compared, so an event too many or a missing track name fails a case just as a
// wrong value does.
TEST(MIDIFileReaderTest, ReadsEachRuleIntoTheModel) {
    struct Case {
        const char* name;
        Bytes bytes;
        MIDIFile expected;
    };
    // The expected models are listed as format, division, tracks. Beats are the summed deltas over
    // the division: 0x60 is 96 ticks, beat 1 at 96 per quarter, and 0x87 0x40 is 7 * 128 + 64 =
    // 960, beat 2 at 480. A note-on of velocity 0 is expected as a note-off. In the last case the
    // track declares two bytes, so the note takes 'M' and 'T' from the following chunk header as
    // key and velocity, yet the second track is still found at that 'M'.
    const std::vector<Case> cases = {
        {"zero-length track", header(1, 1, 96) + track({}), {1, 96, {trackOf(0, std::nullopt, {})}}},
        {"format 0 with two tracks, bytes after the last ignored",
         header(0, 2, 96) + track({0x00, 0x90, 60, 100}) + track({0x60, 0x80, 60, 0}) + Bytes{'M', 'T', 'r', 'k', 0xFF},
         {0,
          96,
          {trackOf(0, std::nullopt, {event(0, 0, M::noteOn(0, 60, 100))}),
           trackOf(1, std::nullopt, {event(1, 1, M::noteOff(0, 60, 0))})}}},
        {"tempo of length 3 kept, of length 4 dropped",
         header(1, 1, 480) + track({0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x51, 4, 0x07, 0xA1, 0x20, 0}),
         {1, 480, {trackOf(0, std::nullopt, {event(0, 0, K::Tempo{500000})})}}},
        {"time and key signatures of the right length kept, the wrong dropped",
         header(1, 1, 480) + track({0x00, 0xFF, 0x58, 4, 6, 3, 24, 8,  0x00, 0xFF, 0x58, 3, 6, 3, 24,
                                    0x00, 0xFF, 0x59, 2, 0xFD, 1, 0x00, 0xFF, 0x59, 3, 0xFD, 1, 0}),
         {1, 480, {trackOf(0, std::nullopt, {event(0, 0, K::TimeSignature{6, 3, 24, 8}), event(0, 0, K::KeySignature{-3, 1})})}}},
        {"every text-like meta; the first track name names the track; Latin-1 read as such",
         header(1, 1, 1) + track({0, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd', 0, 0xFF, 0x04, 1, 'I', 0, 0xFF, 0x01, 1, 'T',
                                  0, 0xFF, 0x02, 1, 'C', 0, 0xFF, 0x05, 2, 'l', 'a', 0, 0xFF, 0x06, 1, 'M',
                                  0, 0xFF, 0x07, 2, 0xC3, 0xA9, 1, 0xFF, 0x03, 2, 'O', 0xE9, 0, 0xFF, 0x2F, 0}),
         {1,
          1,
          {trackOf(0, "Lead",
                   {event(0, 0, K::TrackName{"Lead"}), event(0, 0, K::InstrumentName{"I"}), event(0, 0, K::Text{"T"}),
                    event(0, 0, K::Copyright{"C"}), event(0, 0, K::Lyric{"la"}), event(0, 0, K::Marker{"M"}),
                    event(0, 0, K::CuePoint{"é"}), event(1, 0, K::TrackName{"Oé"}), event(1, 0, K::EndOfTrack{})})}}},
        {"unknown meta, SysEx and escape give no event",
         header(1, 1, 96) + track({0, 0xFF, 0x7F, 2, 1, 2, 0, 0xF0, 3, 0x7E, 0x01, 0xF7, 0, 0xF7, 1, 0xF8, 0, 0xB0, 7, 1}),
         {1, 96, {trackOf(0, std::nullopt, {event(0, 0, M::controlChange(0, 7, 1))})}}},
        {"running status across channel messages; one data byte for program and pressure",
         header(1, 1, 2) + track({0, 0x91, 60, 1, 1, 62, 2, 0, 0xC2, 5, 1, 6, 0, 0xD3, 9, 0, 10, 0, 0x92, 64, 0}),
         {1,
          2,
          {trackOf(0, std::nullopt,
                   {event(0, 0, M::noteOn(1, 60, 1)), event(0.5, 0, M::noteOn(1, 62, 2)), event(0.5, 0, M::programChange(2, 5)),
                    event(1, 0, M::programChange(2, 6)), event(1, 0, M::aftertouch(3, 9)), event(1, 0, M::aftertouch(3, 10)),
                    event(1, 0, M::noteOff(2, 64, 0))})}}},
        {"a real-time status serves as running status, with two data bytes",
         header(1, 1, 96) + track({0, 0xF8, 1, 2, 0, 3, 4}),
         {1, 96, {trackOf(0, std::nullopt, {event(0, 0, M::clock()), event(0, 0, M::clock())})}}},
        {"an event 960 ticks in at a division of 480 is at beat 2",
         header(1, 1, 480) + track({0x87, 0x40, 0x90, 60, 1}),
         {1, 480, {trackOf(0, std::nullopt, {event(2.0, 0, M::noteOn(0, 60, 1))})}}},
        {"a delta of four bytes reads as 28 bits",
         header(1, 1, 1) + track({0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 2}),
         {1, 1, {trackOf(0, std::nullopt, {event(0x0FFFFFFF, 0, M::controlChange(0, 1, 2))})}}},
        {"an event reading past its declared end; the next track starts at the declared end",
         header(1, 2, 96) + trackDeclaring(2, {0, 0x90}) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 0},
         {1, 96, {trackOf(0, std::nullopt, {event(0, 0, M::noteOn(0, 'M', 'T'))}), trackOf(1, std::nullopt, {})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // EXPECT rather than ASSERT, and the catch below inside the loop, let the remaining
            // cases run after one fails.
            EXPECT_EQ(MIDIFile::parse(c.bytes), c.expected);
        } catch (const MIDIFileError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Every input here must end in an error, and the payload is compared as well as the kind: the
// track index, the length or the status byte has to be right too.
TEST(MIDIFileReaderTest, RefusesHostileBytesWithTheFirstFault) {
    using E = MIDIFileError;
    // A well-formed track without an end-of-track, which the reader accepts. Put before a bad
    // chunk it moves the fault to the second track, so the expected index, counted from zero, is
    // 1.
    const Bytes ok = track({0, 0x90, 60, 1});
    struct Case {
        const char* name;
        Bytes bytes;
        MIDIFileError expected;
    };
    // header() writes a length of 6 whatever it is given, so other lengths are patched in
    // afterwards. The field is bytes 4 to 7, most significant first; changing byte 7 alone gives
    // 7.
    Bytes headerLength7 = header(1, 1, 96);
    headerLength7[7] = 7;
    Bytes headerLengthMax = header(1, 1, 96);
    for (int k = 4; k < 8; ++k) headerLengthMax[k] = 0xFF;
    // Two errors for cut data lie close together. A chunk whose declared length passes the end of
    // the data is trackTruncated: 3 declared, 1 present. A chunk that fits but whose last event
    // runs off the data is unexpectedEndOfData: 1 declared, 1 present, and 0x81 promises another
    // byte. A meta or SysEx length that passes its track is trackTruncated as well. The three
    // running status cases share one shape: 0x90 is set, a meta, SysEx or escape clears it, and
    // the data byte 61 then has no status to use.
    const std::vector<Case> cases = {
        {"empty", {}, E::notAStandardMIDIFile()},
        {"three bytes", {'M', 'T', 'h'}, E::notAStandardMIDIFile()},
        {"MThx", Bytes{'M', 'T', 'h', 'x'} + Bytes(10, 0), E::notAStandardMIDIFile()},
        {"header length 7", headerLength7 + ok, E::invalidHeaderLength(7)},
        {"header length 0xFFFFFFFF", headerLengthMax + ok, E::invalidHeaderLength(0xFFFFFFFF)},
        {"format 2", header(2, 1, 96) + ok, E::unsupportedFormat(2)},
        {"format 0xFFFF", header(0xFFFF, 1, 96) + ok, E::unsupportedFormat(0xFFFF)},
        {"no tracks", header(1, 0, 96), E::noTracks()},
        {"division 0", header(1, 1, 0) + ok, E::invalidDivision()},
        {"SMPTE division", header(1, 1, 0xE728) + ok, E::unsupportedDivision()},
        {"two declared, one present", header(1, 2, 96) + ok, E::missingTrackHeader(1)},
        {"a chunk other than MTrk", header(1, 2, 96) + ok + Bytes{'X', 'F', 'I', 'H', 0, 0, 0, 0}, E::missingTrackHeader(1)},
        {"65535 tracks declared in a bare header", header(1, 0xFFFF, 96), E::missingTrackHeader(0)},
        {"track length 0xFFFFFFFF", header(1, 1, 96) + trackDeclaring(0xFFFFFFFF, {0, 0x90, 60, 1}), E::trackTruncated(0)},
        {"meta length 0x0FFFFFFF in a 20-byte track",
         header(1, 1, 96) + track({0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}),
         E::trackTruncated(0)},
        {"SysEx beyond its track", header(1, 2, 96) + ok + track({0, 0xF0, 5, 1, 2, 0xF7}), E::trackTruncated(1)},
        {"a data byte first", header(1, 1, 96) + track({0, 60, 1}), E::missingRunningStatus(0)},
        {"running status after a meta", header(1, 1, 96) + track({0, 0x90, 60, 1, 0, 0xFF, 0x01, 0, 0, 61, 1}),
         E::missingRunningStatus(0)},
        {"running status after a SysEx", header(1, 1, 96) + track({0, 0x90, 60, 1, 0, 0xF0, 1, 0xF7, 0, 61, 1}),
         E::missingRunningStatus(0)},
        {"running status after an escape", header(1, 1, 96) + track({0, 0x90, 60, 1, 0, 0xF7, 1, 0xF8, 0, 61, 1}),
         E::missingRunningStatus(0)},
        {"system common status", header(1, 1, 96) + track({0, 0xF3, 1}), E::unsupportedSystemCommonStatus(0, 0xF3)},
        {"a delta of 0x80 0x80 0x80 0x80", header(1, 1, 96) + track({0x80, 0x80, 0x80, 0x80, 0x90, 60, 1}),
         E::malformedVariableLengthQuantity()},
        {"cut inside a delta", header(1, 1, 96) + trackDeclaring(3, {0x81}), E::trackTruncated(0)},
        {"cut inside a delta at the end of the data", header(1, 1, 96) + trackDeclaring(1, {0x81}),
         E::unexpectedEndOfData()},
        {"cut inside a header field", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0}, E::unexpectedEndOfData()},
        {"cut inside a track length", header(1, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0, 0}, E::unexpectedEndOfData()},
        {"cut inside a channel message's data", header(1, 1, 96) + trackDeclaring(3, {0, 0x90, 60}),
         E::unexpectedEndOfData()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MIDIFileError> error = parseError(c.bytes);
        // ASSERT, because the next line dereferences the optional, which is undefined when it is
        // empty. One case that parses therefore ends the whole test.
        ASSERT_TRUE(error.has_value()) << "read without an error";
        EXPECT_EQ(*error, c.expected) << error->what() << " instead of " << c.expected.what();
    }
}

// The text is the case name with its payload in brackets, or the bare name where there is none.
// Statuses are printed in hex, other numbers in decimal.
TEST(MIDIFileReaderTest, ErrorsNameTheirCaseAndPayload) {
    EXPECT_STREQ(MIDIFileError::trackTruncated(1).what(), "trackTruncated(track 1)");
    EXPECT_STREQ(MIDIFileError::invalidHeaderLength(7).what(), "invalidHeaderLength(7)");
    EXPECT_STREQ(MIDIFileError::unsupportedSystemCommonStatus(0, 0xF3).what(), "unsupportedSystemCommonStatus(track 0, 0xF3)");
    EXPECT_STREQ(MIDIFileError::unsupportedFormat(2).what(), "unsupportedFormat(2)");
    EXPECT_STREQ(MIDIFileError::noTracks().what(), "noTracks");
    EXPECT_STREQ(MIDIFileError::fileReadFailed("a.mid", "gone").what(), "fileReadFailed(a.mid: gone)");
    // Equality needs both parts to match: the first pair differs only in the track, the second
    // only in the kind.
    EXPECT_NE(MIDIFileError::trackTruncated(1), MIDIFileError::trackTruncated(2));
    EXPECT_NE(MIDIFileError::trackTruncated(1), MIDIFileError::missingTrackHeader(1));
    EXPECT_EQ(MIDIFileError::unsupportedSystemCommonStatus(3, 0xF2).status(), 0xF2);
    EXPECT_EQ(MIDIFileError::unsupportedSystemCommonStatus(3, 0xF2).trackIndex(), 3);
}

TEST(MIDIFileReaderTest, ReadRefusesWhatIsNotARegularFileAtOnceWithThePathAsPassed) {
    TempFolder folder;
    // A plain blocking open of a FIFO for reading waits until some process opens it for writing.
    // Nobody does here, so a reader that opened it that way would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo((folder / "pipe.mid").c_str(), 0600), 0);
    const std::string written = (folder / "song.mid").string();
    {
        const Bytes bytes = header(1, 1, 96) + track({0, 0x90, 60, 1});
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before it is read below.
        std::ofstream(written, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The counterpart to the refusals: a regular file in the same folder does read, so the errors
    // below come from what each path is.
    EXPECT_EQ(MIDIFile::read(written).tracks.at(0).events.at(0).kind, K(M::noteOn(0, 60, 1)));

    for (const std::string& path : {(folder / "missing.mid").string(), folder.path().string(), (folder / "pipe.mid").string()}) {
        SCOPED_TRACE(path);
        try {
            MIDIFile::read(path);
            ADD_FAILURE() << "read without an error";
        } catch (const MIDIFileError& error) {
            EXPECT_EQ(error.kind(), MIDIFileError::Kind::fileReadFailed);
            EXPECT_EQ(error.path(), path);
            EXPECT_FALSE(error.underlying().empty());
        }
    }
}

// The tracks are built so that beats collide both across tracks, at beat 0, and within one track,
// at beat 1, where the note-off must stay ahead of the note-on that follows it.
TEST(MIDIFileModelTest, MergesTracksByBeatThenTrackAndKeepsOneTracksOrder) {
    const MIDIFile file{
        1,
        96,
        {trackOf(0, "Conductor", {event(0, 0, K::TrackName{"Conductor"}), event(0, 0, K::Tempo{500000}), event(4, 0, K::Tempo{600000})}),
         trackOf(1, std::nullopt,
                 {event(0, 1, M::noteOn(0, 60, 1)), event(1, 1, M::noteOff(0, 60, 0)), event(1, 1, M::noteOn(0, 62, 1)),
                  event(3, 1, M::noteOff(0, 62, 0))}),
         trackOf(2, std::nullopt, {})}};
    const std::vector<MIDIFileEvent> all = file.allEvents();
    const std::vector<MIDIFileEvent> expected = {
        event(0, 0, K::TrackName{"Conductor"}), event(0, 0, K::Tempo{500000}),    event(0, 1, M::noteOn(0, 60, 1)),
        event(1, 1, M::noteOff(0, 60, 0)),     event(1, 1, M::noteOn(0, 62, 1)), event(3, 1, M::noteOff(0, 62, 0)),
        event(4, 0, K::Tempo{600000})};
    EXPECT_EQ(all, expected);
    // Elements 2 to 5 of the merged list, the four notes of track 1; the end iterator is one past
    // the last of them.
    EXPECT_EQ(file.allChannelEvents(), std::vector<MIDIFileEvent>(expected.begin() + 2, expected.begin() + 6));
    EXPECT_EQ(file.tempoMap(), (std::vector<MIDIFileEvent>{expected[1], expected[6]}));
    // The last tempo change, at beat 4, sets the length although the last note ends at beat 3, so
    // metas count as well as channel messages.
    EXPECT_EQ(file.totalBeats(), 4.0);
    EXPECT_EQ(file.tracks[1].lastBeat(), 3.0);
    EXPECT_EQ(file.tracks[2].lastBeat(), 0.0);
    EXPECT_EQ(file.tracks[1].channelEvents(), file.tracks[1].events);
    EXPECT_EQ(MIDIFile{}.totalBeats(), 0.0);

    // A tempo is in microseconds per quarter note: 60,000,000 / 500,000 = 120.
    EXPECT_EQ(K(K::Tempo{500000}).bpm(), 120.0);
    // Zero would divide by zero, so it has no bpm, like a kind that is not a tempo.
    EXPECT_EQ(K(K::Tempo{0}).bpm(), std::nullopt);
    EXPECT_EQ(K(K::Lyric{"la"}).bpm(), std::nullopt);
    EXPECT_EQ(K(K::EndOfTrack{}).tag(), K::Tag::endOfTrack);
    EXPECT_TRUE(all[2].isChannelMessage());
    EXPECT_EQ(all[2].midiMessage(), M::noteOn(0, 60, 1));
    EXPECT_EQ(all[1].midiMessage(), std::nullopt);
}

TEST(MIDIFileWriterTest, VariableLengthQuantities) {
    // Seven bits go in each byte, high group first, with the top bit set on all but the last: 128
    // is 1 * 128 + 0, so 0x81 0x00. The values sit on both sides of each point where another byte
    // is needed, up to the largest four bytes can hold.
    const std::vector<std::pair<std::uint32_t, Bytes>> cases = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {0x1FFFFF, {0xFF, 0xFF, 0x7F}},
        {0x200000, {0x81, 0x80, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, bytes] : cases) EXPECT_EQ(variableLengthQuantity(value), bytes) << value;

    // Every value the reader reads back, as the delta of a one-event track.
    std::vector<std::uint32_t> values = {0x7F, 0x80, 0x3FFF, 0x4000, 0x1FFFFF, 0x200000, 0x0FFFFFFE, 0x0FFFFFFF};
    // Stepping by 997 gives about 269,000 values over the whole 28-bit range. The last sum stays
    // far below 2^32, so the counter cannot wrap and the loop ends.
    for (std::uint32_t v = 0; v <= 0x0FFFFFFF; v += 997) values.push_back(v);
    Bytes body;
    for (std::uint32_t v : values) {
        // The writer appends, so bytes left from the previous value would come first and be read
        // as its delta.
        body.clear();
        appendVariableLengthQuantity(v, body);
        body.insert(body.end(), {0xFF, 0x2F, 0});
        // At one tick per quarter the beat is the delta itself, and a double holds any 28-bit
        // integer exactly, which permits the plain equality below.
        const MIDIFile file = MIDIFile::parse(header(1, 1, 1) + track(body));
        ASSERT_EQ(file.tracks[0].events.at(0).beat, double(v)) << v;
    }
}

TEST(MIDIFileWriterTest, BigEndianAndTempoBytes) {
    Bytes out;
    appendBigEndian16(0x1234, out);
    appendBigEndian32(0x89ABCDEF, out);
    appendTempoEvent(0, 500000, out);
    // The delta 200 is 1 * 128 + 72, so 0x81 0x48. The tempo field has three bytes, so only the
    // low 24 bits of 0x12345678 are written: 0x34 0x56 0x78.
    appendTempoEvent(200, 0x12345678, out);
    EXPECT_EQ(out, (Bytes{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x81, 0x48, 0xFF,
                          0x51, 0x03, 0x34, 0x56, 0x78}));
}

TEST(MIDIFileWriterTest, WritesEveryStatusAndClosesTracks) {
    // At 4 ticks per quarter the beats 0, 0.25 and 0.5 are ticks 0, 1 and 2, so each event after
    // the first has a delta of 1.
    const MIDIFile file{1, 4, {trackOf(0, "Lead", {event(0, 0, M::noteOn(1, 60, 100)), event(0.25, 0, M::noteOn(1, 62, 100)),
                                                   event(0.5, 0, M::programChange(2, 5))})}};
    EXPECT_EQ(midiFileData(file),
              header(1, 1, 4) + track({0, 0xFF, 0x03, 4, 'L', 'e', 'a', 'd', 0, 0x91, 60, 100, 1, 0x91, 62, 100, 1, 0xC2, 5,
                                       0, 0xFF, 0x2F, 0}))
        << "a name without its event is written as one, every status byte is written, and an end-of-track is added";

    // Beats off the grid round halves away from zero; events out of order do not go back.
    const MIDIFile offGrid{1, 2, {trackOf(0, std::nullopt, {event(0.25, 0, M::clock()), event(0.2, 0, M::clock()),
                                                            event(1.75, 0, K::EndOfTrack{})})}};
    // At 2 ticks per quarter 0.25 is tick 0.5, rounded to 1. The next event, at 0.4, rounds to 0,
    // which lies before it, so its delta is 0. The end at 3.5 rounds to 4, 3 after tick 1, and
    // being present already it is not added again. A clock is written with two data bytes, as the
    // reader expects of it.
    EXPECT_EQ(midiFileData(offGrid), header(1, 1, 2) + track({1, 0xF8, 0, 0, 0, 0xF8, 0, 0, 3, 0xFF, 0x2F, 0}));
}

// One event a track at one tick per quarter: the delta its beat rounds to.
TEST(MIDIFileWriterTest, RoundsTicksHalvesAwayFromZeroAndClampsDeltas) {
    struct Case {
        double beat;
        Bytes delta;
    };
    // nextafter gives the closest double below each half. For 0.5 this catches rounding by adding
    // 0.5 and taking the floor, since that sum itself rounds up to 1. Negative and NaN beats
    // become 0, and anything too large stops at 0x0FFFFFFF, the largest delta four bytes hold.
    // 1000000.5 becomes 1000001, that is 61 * 16384 + 4 * 128 + 65, or 0xBD 0x84 0x41.
    const Case cases[] = {
        {2.5, {3}},
        {std::nextafter(2.5, 0.0), {2}},
        {0.5, {1}},
        {std::nextafter(0.5, 0.0), {0}},
        {-0.7, {0}},
        {std::numeric_limits<double>::quiet_NaN(), {0}},
        {1000000.5, {0xBD, 0x84, 0x41}},
        {268435453.5, {0xFF, 0xFF, 0xFF, 0x7E}},
        {1e300, {0xFF, 0xFF, 0xFF, 0x7F}},
        {std::numeric_limits<double>::infinity(), {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        const MIDIFile file{1, 1, {trackOf(0, std::nullopt, {event(c.beat, 0, M::clock())})}};
        // Only the leading delta varies; the clock's three bytes and the added end-of-track at
        // delta 0 are the same in each case.
        EXPECT_EQ(midiFileData(file), header(1, 1, 1) + track(c.delta + Bytes{0xF8, 0, 0, 0, 0xFF, 0x2F, 0}));
    }
}

TEST(MIDIFileWriterTest, RandomModelsReadBackEqual) {
    // The fixed seed repeats the same models from run to run. The standard fixes the output of
    // mt19937 but not that of uniform_int_distribution, so another standard library may draw
    // others.
    std::mt19937 rng(20250177);
    for (int k = 0; k < 1000; ++k) {
        // Equality holds because the model already has what the writer would add: a final
        // end-of-track in each track, and a track name taken from a name event. One generator
        // feeds the whole loop, so to get model k again, the k models before it must be drawn
        // first.
        const MIDIFile model = randomModel(rng);
        const Bytes bytes = midiFileData(model);
        try {
            const MIDIFile read = MIDIFile::parse(bytes);
            // This and the FAIL below both return from the test, so the first model that differs
            // or does not parse is the one reported.
            ASSERT_EQ(read, model) << "model " << k;
        } catch (const MIDIFileError& error) {
            FAIL() << "model " << k << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
