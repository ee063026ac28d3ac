/*
 * Checks the conversions between MIDI messages and their other forms: status and data bytes,
 * 32-bit packet words and ALSA sequencer events. The message tests compare literal tables with
 * what the factories and writers produce, then send messages through umpWords and back through
 * MIDIPacketDecoder. The decoder tests feed it hand-written words, because it carries an
 * unfinished system exclusive message from one decode call to the next, and they inspect that
 * state through the pending bytes, the drop flag and the drop count. Expected values come from the
 * same factories, so the comparisons lean on message equality, which has a test of its own.
 */
#include "BrellinSynth/Midi/ALSASeqMIDIEvent.h"
#include "BrellinSynth/Midi/MIDIMessage.h"
#include "BrellinSynth/Midi/MIDIPacketDecoder.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using M = MIDIMessage;
using Words = std::vector<std::uint32_t>;

// Gives consecutive values masked to seven bits, so a lost or swapped neighbour shows up in a
// comparison. With the default first of 1, the byte at index 126 is 0x7F and the one at index 127
// wraps to 0x00. A length of zero gives an empty payload.
std::vector<std::uint8_t> countingBytes(std::size_t n, std::uint8_t first = 1) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((first + i) & 0x7F);
    return bytes;
}

TEST(MIDIMessageTest, ReadsAStatusAndTwoDataBytes) {
    struct Case {
        std::uint8_t status, data1, data2;
        M expected;
    };
    // For statuses 0x80 to 0xEF the high nibble picks the kind and the low nibble the channel,
    // except that a note-on with velocity 0 becomes a note-off. A bend takes data1 as its low
    // seven bits and subtracts 8192: 0x01, 0x40 gives 1 + 64 * 128 - 8192 = 1. Program change and
    // channel aftertouch drop data2, the real-time messages drop both data bytes, and other keeps
    // all three bytes.
    const Case cases[] = {
        {0x90, 0x3C, 0x00, M::noteOff(0, 60, 0)},
        {0x9F, 0x3C, 0x01, M::noteOn(15, 60, 1)},
        {0x85, 0x40, 0x22, M::noteOff(5, 64, 0x22)},
        {0xA2, 0x3C, 0x10, M::polyAftertouch(2, 60, 16)},
        {0xB0, 0x07, 0x64, M::controlChange(0, 7, 100)},
        {0xC3, 0x05, 0x7F, M::programChange(3, 5)},
        {0xD9, 0x33, 0x44, M::aftertouch(9, 0x33)},
        {0xE0, 0x00, 0x40, M::pitchBend(0, 0)},
        {0xE0, 0x00, 0x00, M::pitchBend(0, -8192)},
        {0xE0, 0x7F, 0x7F, M::pitchBend(0, 8191)},
        {0xEA, 0x01, 0x40, M::pitchBend(10, 1)},
        {0xF8, 0x12, 0x34, M::clock()},
        {0xFA, 0, 0, M::start()},
        {0xFB, 0, 0, M::continue_()},
        {0xFC, 0, 0, M::stop()},
        {0xFE, 0, 0, M::activeSensing()},
        {0xFF, 0, 0, M::reset()},
        {0xF2, 0x10, 0x20, M::other(0xF2, 0x10, 0x20)},
        {0xF9, 0x01, 0x02, M::other(0xF9, 1, 2)},
        {0xFD, 0x03, 0x04, M::other(0xFD, 3, 4)},
        {0xF0, 0x7E, 0x00, M::other(0xF0, 0x7E, 0)},
        {0x3C, 0x40, 0x00, M::other(0x3C, 0x40, 0)},
        // Data bytes are taken as they come, high bits and all.
        {0xB0, 0x80, 0xFF, M::controlChange(0, 0x80, 0xFF)},
    };
    for (const Case& c : cases) {
        // The casts to int keep the stream from printing a byte as a character, and std::hex stays
        // in force for all three values.
        SCOPED_TRACE(testing::Message() << std::hex << int{c.status} << " " << int{c.data1} << " " << int{c.data2});
        EXPECT_EQ(M::from(c.status, c.data1, c.data2), c.expected);
    }
}

TEST(MIDIMessageTest, WritesItsBytesAndPacketWords) {
    struct Case {
        M message;
        M::Bytes bytes;
        std::uint32_t word;
    };
    // The top byte of the word is packet type and group, and the three message bytes follow.
    // Channel messages use type 2, so noteOn(0, 60, 100) is 20 90 3C 64, while statuses from 0xF0
    // up use type 1. other(0x3C, 1, 2) also goes out as type 2. A bend of -1 is stored as 8191,
    // which splits into 0x7F for the low seven bits and 0x3F for the high ones.
    const Case cases[] = {
        {M::noteOn(0, 60, 100), {0x90, 0x3C, 0x64}, 0x20903C64},
        {M::noteOff(1, 60, 0), {0x81, 0x3C, 0x00}, 0x20813C00},
        {M::controlChange(15, 7, 127), {0xBF, 0x07, 0x7F}, 0x20BF077F},
        {M::programChange(3, 5), {0xC3, 0x05, 0x00}, 0x20C30500},
        {M::aftertouch(2, 9), {0xD2, 0x09, 0x00}, 0x20D20900},
        {M::polyAftertouch(4, 61, 70), {0xA4, 0x3D, 0x46}, 0x20A43D46},
        {M::pitchBend(0, 0), {0xE0, 0x00, 0x40}, 0x20E00040},
        {M::pitchBend(0, -8192), {0xE0, 0x00, 0x00}, 0x20E00000},
        {M::pitchBend(0, 8191), {0xE0, 0x7F, 0x7F}, 0x20E07F7F},
        {M::pitchBend(3, -1), {0xE3, 0x7F, 0x3F}, 0x20E37F3F},
        {M::other(0xF2, 0x10, 0x20), {0xF2, 0x10, 0x20}, 0x10F21020},
        {M::other(0x3C, 1, 2), {0x3C, 0x01, 0x02}, 0x203C0102},
        {M::clock(), {0xF8, 0, 0}, 0x10F80000},
        {M::start(), {0xFA, 0, 0}, 0x10FA0000},
        {M::continue_(), {0xFB, 0, 0}, 0x10FB0000},
        {M::stop(), {0xFC, 0, 0}, 0x10FC0000},
        {M::activeSensing(), {0xFE, 0, 0}, 0x10FE0000},
        {M::reset(), {0xFF, 0, 0}, 0x10FF0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.description());
        EXPECT_EQ(c.message.bytes(), c.bytes);
        EXPECT_EQ(c.message.umpWords(), Words{c.word});
    }
    // Three bytes have no room for a payload, so only the 0xF0 status is given here; the payload
    // itself travels through umpWords.
    EXPECT_EQ(M::sysex({1, 2, 3}).bytes(), (M::Bytes{0xF0, 0, 0}));
}

TEST(MIDIMessageTest, NumbersItsCasesInOrderAndFillsPreallocatedStorage) {
    const M inOrder[] = {M::noteOn(0, 1, 2), M::noteOff(0, 1, 2), M::controlChange(0, 1, 2), M::pitchBend(0, 1),
                         M::programChange(0, 1), M::aftertouch(0, 1), M::polyAftertouch(0, 1, 2), M::sysex({}),
                         M::other(0, 1, 2), M::clock(), M::start(), M::continue_(), M::stop(), M::activeSensing(),
                         M::reset()};
    // The numeric value of each kind must equal its position in the list, so reordering the kinds
    // or inserting one in the middle fails here.
    for (std::size_t i = 0; i < std::size(inOrder); ++i) EXPECT_EQ(static_cast<std::size_t>(inOrder[i].kind()), i);
    // Sizing a vector needs a default constructor, and a default message must equal a note-on with
    // channel, note and velocity all zero.
    EXPECT_EQ(std::vector<M>(2), (std::vector<M>{M::noteOn(0, 0, 0), M::noteOn(0, 0, 0)}));
    // Payload length takes part in equality, so a trailing zero byte makes a different message.
    EXPECT_NE(M::sysex({1}), M::sysex({1, 0}));
    EXPECT_NE(M::noteOn(0, 60, 100), M::noteOff(0, 60, 100));
}

// Truncating division would bend negative values toward the centre; every
// value of the range goes both ways through each form.
TEST(MIDIMessageTest, EveryBendRoundTripsThroughBytesWordsAndSequencerEvents) {
    MIDIPacketDecoder decoder;
    for (int value = -8192; value <= 8191; ++value) {
        const auto v = static_cast<std::int16_t>(value);
        // The low four bits spread the bends over all sixteen channels. Negative values work too:
        // -1 goes to channel 15 and -8192 to channel 0.
        const std::uint8_t channel = static_cast<std::uint8_t>(value & 0x0F);
        const M bend = M::pitchBend(channel, v);
        const M::Bytes b = bend.bytes();
        // A data byte above 0x7F would read as a status byte in a MIDI stream. ASSERT ends the
        // test at the first bad value instead of reporting up to 16384 of them.
        ASSERT_LE(b.data1, 0x7F) << value;
        ASSERT_LE(b.data2, 0x7F) << value;
        ASSERT_EQ(M::from(b.status, b.data1, b.data2), bend) << value;
        ASSERT_EQ(decoder.decode(bend.umpWords()), std::vector<M>{bend}) << value;
        ASSERT_EQ(ALSASeqMIDIEvent(ALSASeqMIDIEvent::PitchBend{channel, value}).midiMessage(), bend) << value;
    }
}

TEST(MIDIMessageTest, SplitsSysExIntoPacketsOfSixBytes) {
    struct Case {
        std::size_t length;
        Words words;
    };
    // Each packet is two words: type 3 and group, a status nibble, a byte count, then up to six
    // payload bytes padded with zeros. Status 0 is a complete message, 1 a start, 2 a continue and
    // 3 an end. Thirteen bytes become 0x3016 with six bytes, 0x3026 with six and 0x3031 with the
    // last, 0x0D. Twelve bytes finish with a full end packet and not an empty one, and no bytes
    // give no words.
    const Case cases[] = {
        {0, {}},
        {1, {0x30010100, 0x00000000}},
        {2, {0x30020102, 0x00000000}},
        {6, {0x30060102, 0x03040506}},
        {7, {0x30160102, 0x03040506, 0x30310700, 0x00000000}},
        {8, {0x30160102, 0x03040506, 0x30320708, 0x00000000}},
        {12, {0x30160102, 0x03040506, 0x30360708, 0x090A0B0C}},
        {13, {0x30160102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0x00000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const M message = M::sysex(countingBytes(c.length));
        EXPECT_EQ(message.umpWords(), c.words);
        EXPECT_EQ(message.umpWordCount(), c.words.size());
        // The second word is written even where the chunk does not reach it.
        Words storage(c.words.size() + 1, 0xFFFFFFFF);
        EXPECT_EQ(message.writeUmpWords(storage), c.words.size());
        EXPECT_EQ(Words(storage.begin(), storage.end() - 1), c.words);
        // The storage is one word longer than needed and prefilled with ones, so an overrun would
        // change this last word, and a padding word left unwritten would fail the comparison
        // before it. For length 0 the storage is this word alone.
        EXPECT_EQ(storage.back(), 0xFFFFFFFF);
    }
    EXPECT_EQ(M::sysex({0x42}).umpWords(), (Words{0x30014200, 0x00000000}));
}

TEST(MIDIMessageTest, EveryCaseComesBackFromItsOwnWords) {
    // The 300-byte payload takes fifty packets: a start, 48 continues and an end. An empty system
    // exclusive message is not in the list, because it writes no words and so could not come back.
    const std::vector<M> messages = {
        M::noteOn(0, 60, 100),  M::noteOff(15, 1, 2),        M::controlChange(3, 4, 5), M::pitchBend(7, -1234),
        M::programChange(8, 9), M::aftertouch(10, 11),       M::polyAftertouch(12, 13, 14),
        M::sysex(countingBytes(1)), M::sysex(countingBytes(6)), M::sysex(countingBytes(7)),
        M::sysex(countingBytes(300)), M::other(0xF2, 0x10, 0x20), M::clock(), M::start(), M::continue_(),
        M::stop(),              M::activeSensing(),          M::reset(),
    };
    // With all words in one buffer, the decoder has to find each packet's end from its type: one
    // word for types 1 and 2, two for type 3.
    Words all;
    for (const M& m : messages) {
        const Words w = m.umpWords();
        all.insert(all.end(), w.begin(), w.end());
    }
    MIDIPacketDecoder decoder;
    EXPECT_EQ(decoder.decode(all), messages);
    EXPECT_TRUE(decoder.pendingSysEx().empty());
}

TEST(MIDIPacketDecoderTest, DecodesOnePacketsWords) {
    struct Case {
        std::string name;
        Words words;
        std::vector<M> expected;
        std::vector<std::uint8_t> pending;
    };
    // The word 0x30160102 reads as type 3, group 0, status 1 (start), count 6, bytes 01 02. The
    // other four bytes sit in the second word, so a packet cut after its first word yields two
    // bytes at most, whatever its count says. A count above six is capped, since a packet has no
    // room for more. Pending lists the bytes of a started message that are still waiting for its
    // end.
    const std::vector<Case> cases = {
        {"a lone end packet gives its own bytes", {0x30320A0B, 0}, {M::sysex({0x0A, 0x0B})}, {}},
        {"a complete packet inside a message stands alone and keeps the start",
         {0x30160102, 0x03040506, 0x30020809, 0},
         {M::sysex({8, 9})},
         {1, 2, 3, 4, 5, 6}},
        {"a count of 9 reads six bytes", {0x30090102, 0x03040506}, {M::sysex({1, 2, 3, 4, 5, 6})}, {}},
        {"a packet cut after its first word gives at most two bytes",
         {0x20903C64, 0x30050102},
         {M::noteOn(0, 60, 100), M::sysex({1, 2})},
         {}},
        {"a cut packet with a count of 1 gives one byte", {0x30010700}, {M::sysex({7})}, {}},
        {"a cut start still opens the message", {0x30160102}, {}, {1, 2}},
        {"a count of 0 gives an empty message", {0x30000000, 0}, {M::sysex({})}, {}},
        {"types 0 and 4-15 are skipped a word at a time",
         {0x00000000, 0x40903C64, 0x5FFFFFFF, 0x90903C64, 0xF0F80000, 0x10F80000},
         {M::clock()},
         {}},
        {"packet statuses 4-15 give nothing", {0x30460102, 0x03040506, 0x30F20102, 0}, {}, {}},
        {"messages come out in word order",
         {0x10F80000, 0x30160102, 0x03040506, 0x20B00764, 0x30320708, 0, 0x10FC0000},
         {M::clock(), M::controlChange(0, 7, 100), M::sysex({1, 2, 3, 4, 5, 6, 7, 8}), M::stop()},
         {}},
        {"the group is ignored", {0x2A903C64, 0x3B010500, 0}, {M::noteOn(0, 60, 100), M::sysex({5})}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases leave a message open, so each needs its own decoder; otherwise those bytes
        // would show up in the next case's pending list.
        MIDIPacketDecoder decoder;
        EXPECT_EQ(decoder.decode(c.words), c.expected);
        const auto pending = decoder.pendingSysEx();
        EXPECT_EQ(std::vector<std::uint8_t>(pending.begin(), pending.end()), c.pending);
    }
}

TEST(MIDIPacketDecoderTest, KeepsTheAccumulatorAcrossPacketsAndRestartsOnAStart) {
    MIDIPacketDecoder decoder;
    const Words words = M::sysex(countingBytes(20)).umpWords();
    std::vector<M> out;
    // Twenty bytes split as 6 + 6 + 6 + 2, which makes four packets and eight words. Each call
    // gets one packet, and nothing may come out before the fourth.
    for (std::size_t i = 0; i + 2 <= words.size(); i += 2) {
        decoder.decode({words.data() + i, 2}, out);
        if (i + 2 < words.size()) {
            EXPECT_TRUE(out.empty());
        }
    }
    EXPECT_EQ(out, std::vector<M>{M::sysex(countingBytes(20))});

    // A start drops whatever an unfinished message left behind.
    out.clear();
    decoder.decode(Words{0x30160102, 0x03040506}, out);
    // The new start carries 0x0A to 0x0F and the end adds 0x10, so seven bytes come out and none
    // of the earlier 1 to 6.
    decoder.decode(Words{0x30160A0B, 0x0C0D0E0F, 0x30311000, 0}, out);
    EXPECT_EQ(out, std::vector<M>{M::sysex({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10})});
}

// Keeps only the lines that begin with the warning prefix, so other log output does not disturb
// the counts.
std::vector<std::string> warnings(const LogCapture& log) {
    std::vector<std::string> found;
    for (const std::string& line : log.allLines())
        if (line.starts_with("[Brellin] Warning: ")) found.push_back(line);
    return found;
}

// A sender that starts a message and never ends it must not grow memory
// without bound, and must not cost the messages that follow.
TEST(MIDIPacketDecoderTest, DropsAnEndlessSysExOnceAndRecoversOnTheNextMessage) {
    LogCapture log;
    MIDIPacketDecoder decoder;
    const std::size_t limit = MIDIPacketDecoder::defaultSysExLimit;
    ASSERT_EQ(limit, std::size_t{1} << 20);
    std::vector<M> out;
    decoder.decode(Words{0x30160102, 0x03040506}, out);
    const Words next = {0x30260102, 0x03040506};
    // 3 * 1048576 / 6 is 524288 packets, three times the limit in payload, so the overflow comes
    // after about a third of them. The check is on capacity and not size, so a buffer that
    // over-allocates while growing fails as well.
    for (std::size_t i = 0; i < 3 * limit / 6; ++i) {
        decoder.decode(next, out);
        ASSERT_LE(decoder.pendingSysExCapacity(), limit) << "after " << i << " continue packets";
    }
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(decoder.isDroppingSysEx());
    // The count and the warning belong to the dropped message, not to its packets: the roughly
    // 350,000 continue packets after the overflow add nothing to either.
    EXPECT_EQ(decoder.droppedSysExCount(), 1u);
    EXPECT_EQ(warnings(log).size(), 1u);

    // The dropped message's end is ignored, and so is a stray end after it.
    decoder.decode(Words{0x30320708, 0, 0x30310900, 0}, out);
    EXPECT_TRUE(out.empty());

    // A complete packet ends the drop and arrives intact; channel messages
    // were never held up.
    decoder.decode(Words{0x20903C64, 0x30050A0B, 0x0C0D0E00}, out);
    EXPECT_EQ(out, (std::vector<M>{M::noteOn(0, 60, 100), M::sysex({0x0A, 0x0B, 0x0C, 0x0D, 0x0E})}));
    EXPECT_FALSE(decoder.isDroppingSysEx());

    // So does a whole split message after it; a second overflow is a second warning.
    out.clear();
    decoder.decode(M::sysex(countingBytes(40)).umpWords(), out);
    EXPECT_EQ(out, std::vector<M>{M::sysex(countingBytes(40))});
    decoder.decode(Words{0x30160102, 0x03040506}, out);
    // The start brings six bytes and the loop runs 174763 times, for 1048584 bytes in all, just
    // past the limit of 1048576.
    for (std::size_t i = 0; i <= limit / 6; ++i) decoder.decode(next, out);
    EXPECT_EQ(decoder.droppedSysExCount(), 2u);
    EXPECT_EQ(warnings(log).size(), 2u);
}

TEST(MIDIPacketDecoderTest, AMessageOfExactlyTheLimitArrivesAndOneByteMoreIsDropped) {
    LogCapture log;
    struct Case {
        std::size_t limit, length;
        bool arrives;
    };
    const std::size_t mebibyte = MIDIPacketDecoder::defaultSysExLimit;
    // The lengths move the overflow to different packets. With a limit of 64, 65 bytes reach 60
    // before an end packet of five goes over, while 70 bytes already stand at 66 in the last
    // continue. Limits of 4 and 1 are smaller than one packet, so the limit has to hold for a
    // complete packet too.
    const Case cases[] = {
        {64, 64, true}, {64, 65, false}, {64, 70, false}, {7, 7, true}, {7, 8, false},
        // One complete packet holds up to six bytes.
        {4, 4, true}, {4, 5, false}, {1, 6, false},
        {mebibyte, mebibyte, true}, {mebibyte, mebibyte + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, limit " << c.limit);
        // The log is shared by all cases while the decoder is new for each, so an earlier case's
        // warning would otherwise be counted again.
        log.clear();
        MIDIPacketDecoder decoder(c.limit);
        const M message = M::sysex(countingBytes(c.length));
        const std::vector<M> out = decoder.decode(message.umpWords());
        EXPECT_LE(decoder.pendingSysExCapacity(), c.limit);
        if (c.arrives) {
            EXPECT_EQ(out, std::vector<M>{message});
            EXPECT_EQ(decoder.droppedSysExCount(), 0u);
            EXPECT_TRUE(warnings(log).empty());
        } else {
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(decoder.droppedSysExCount(), 1u);
            EXPECT_EQ(warnings(log).size(), 1u);
        }
    }
}

TEST(ALSASeqMIDIEventTest, ConvertsToTheEquivalentMessage) {
    using E = ALSASeqMIDIEvent;
    struct Case {
        E event;
        M expected;
    };
    // Channels keep only their low four bits, so 17 becomes 1 and 0xFF becomes 15. Bends are
    // signed around zero and clamp at the ends instead of wrapping. A note-on with velocity 0
    // turns into a note-off, just as it does when read from bytes.
    const Case cases[] = {
        {E::NoteOn{0, 60, 100}, M::noteOn(0, 60, 100)},
        {E::NoteOn{2, 60, 0}, M::noteOff(2, 60, 0)},
        {E::NoteOff{3, 61, 40}, M::noteOff(3, 61, 40)},
        {E::KeyPressure{4, 62, 50}, M::polyAftertouch(4, 62, 50)},
        {E::Controller{17, 7, 100}, M::controlChange(1, 7, 100)},
        {E::Controller{0xFF, 1, 2}, M::controlChange(15, 1, 2)},
        {E::ProgramChange{5, 9}, M::programChange(5, 9)},
        {E::ChannelPressure{6, 33}, M::aftertouch(6, 33)},
        {E::PitchBend{2, 20000}, M::pitchBend(2, 8191)},
        {E::PitchBend{2, -20000}, M::pitchBend(2, -8192)},
        {E::PitchBend{0, 0}, M::pitchBend(0, 0)},
        {E::SysEx{{1, 2, 3}}, M::sysex({1, 2, 3})},
        {E::Clock{}, M::clock()},
        {E::Start{}, M::start()},
        {E::Continue{}, M::continue_()},
        {E::Stop{}, M::stop()},
        {E::ActiveSensing{}, M::activeSensing()},
        {E::Reset{}, M::reset()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.description());
        EXPECT_EQ(c.event.midiMessage(), c.expected);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
