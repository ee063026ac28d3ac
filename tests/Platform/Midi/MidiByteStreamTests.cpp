/*
 * Tests a decoder that turns MIDI byte streams into a growing list of packets, and
 * messagesFromWords, which turns packet words back into whole messages. The decoder keeps its
 * state between calls and appends to the list it is given, so the tests feed it in chunks of many
 * sizes and compare either the packets of one chunk or all words together. Literal tables fix both
 * directions, and round trips then join them. A final test reuses one decoder and one list to show
 * that decoding stops allocating once the list has grown.
 */
#include "Platform/Midi/MidiByteStream.h"
#include "Platform/Midi/MidiWords.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform::midi {
namespace {

using fuzzmoor::test::AllocationGuard;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// The mask keeps the values below 0x80, where they count as data. Without it a long payload would
// run into status values and break its own SysEx.
Bytes counting(std::size_t n, std::uint8_t first = 1) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((first + i) & 0x7F);
    return bytes;
}

// (Byte by byte: an insert here trips a false -Warray-bounds in this compiler.)
Bytes framed(const Bytes& payload) {
    Bytes bytes(payload.size() + 2);
    bytes.front() = 0xF0;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 1);
    bytes.back() = 0xF7;
    return bytes;
}

// The buffer is cut back to the count the writer returns, so a generous sysexWordCount would not
// leave stray words in the expectation.
Words sysexWords(const Bytes& payload) {
    Words words(sysexWordCount(payload.size()));
    words.resize(writeSysExWords(payload, words));
    return words;
}

Words cat(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Copies the packets out one by one, so a test can see where the list puts their borders and not
// just the words in a row.
std::vector<Words> packetsOf(const MidiPacketList& list) {
    std::vector<Words> packets;
    for (std::size_t i = 0; i < list.size(); ++i)
        packets.emplace_back(list[i].begin(), list[i].end());
    return packets;
}

// The words of a stream handed over in pieces of `chunk` bytes, one call each.
Words wordsOf(const Bytes& bytes, std::size_t chunk = SIZE_MAX) {
    // Decoder and list both live across the loop: the first carries a message cut by a chunk
    // border, the second collects the output of all calls.
    MidiByteDecoder decoder;
    MidiPacketList packets;
    // The step is limited to the bytes left, because adding the default chunk of SIZE_MAX to a
    // position above zero would wrap around.
    for (std::size_t at = 0; at < bytes.size(); at += std::min(chunk, bytes.size() - at))
        decoder.decode(std::span(bytes).subspan(at, std::min(chunk, bytes.size() - at)), packets);
    return Words(packets.words().begin(), packets.words().end());
}

// Byte streams as the sequencer and JACK hand them over, one call per chunk,
// and the packets each chunk gives.
TEST(MidiByteStreamTest, DecodesByteStreamsIntoOnePacketPerMessage) {
    struct Case {
        std::string name;
        std::vector<Bytes> chunks;
        std::vector<std::vector<Words>> packets;  // per chunk
    };
    // The nesting is chunk, packet, word. An empty inner list means the chunk completes nothing:
    // 0xB0 0x07 waits for its value, and the next chunk then gives that controller and a second
    // one under running status. In the chunked SysEx, the first eight data bytes release one
    // packet of six, while 7 and 8 wait for the rest. An empty SysEx gives a complete packet with
    // count 0 here, where MidiBytesToWords gives nothing.
    const std::vector<Case> cases = {
        {"note on", {{0x90, 0x3C, 0x64}}, {{{0x20903C64}}}},
        {"running status", {{0x90, 0x3C, 0x64, 0x3E, 0x00}}, {{{0x20903C64}, {0x20903E00}}}},
        {"running status over chunks", {{0xB0, 0x07}, {0x64, 0x0A, 0x40}}, {{}, {{0x20B00764}, {0x20B00A40}}}},
        {"program change", {{0xC3, 0x05}}, {{{0x20C30500}}}},
        {"real time inside a message", {{0x90, 0xF8, 0x3C, 0x64}}, {{{0x10F80000}, {0x20903C64}}}},
        {"stray data bytes", {{0x3C, 0x64}}, {{}}},
        {"system common ends running status", {{0xF2, 0x10, 0x20, 0x10}}, {{{0x10F21020}}}},
        {"tune request", {{0xF6}}, {{{0x10F60000}}}},
        {"lone end of exclusive", {{0xF7, 0x40}}, {{}}},
        {"short sysex", {{0xF0, 1, 2, 3, 0xF7}}, {{{0x30030102, 0x03000000}}}},
        {"six-byte sysex is one complete packet", {framed(counting(6, 1))}, {{{0x30060102, 0x03040506}}}},
        {"seven-byte sysex", {framed(counting(7, 1))}, {{{0x30160102, 0x03040506, 0x30310700, 0}}}},
        {"empty sysex", {{0xF0, 0xF7}}, {{{0x30000000, 0}}}},
        {"sysex in chunks",
         {{0xF0, 1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 0xF7}},
         {{{0x30160102, 0x03040506}}, {{0x30260708, 0x090A0B0C, 0x30310D00, 0}}}},
        {"real time inside a sysex", {{0xF0, 1, 0xF8, 2, 0xF7}}, {{{0x10F80000}, {0x30020102, 0}}}},
        {"status byte ends a sysex", {{0xF0, 1, 2, 0x90, 0x3C, 0x64}}, {{{0x30020102, 0}, {0x20903C64}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiByteDecoder decoder;
        // The loop below indexes both lists by chunk, so a case with unequal lengths must stop
        // here.
        ASSERT_EQ(c.chunks.size(), c.packets.size());
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            // A new list per chunk isolates what that call added, while the decoder outside the
            // loop carries the open message over.
            MidiPacketList out;
            decoder.decode(c.chunks[i], out);
            EXPECT_EQ(packetsOf(out), c.packets[i]) << "chunk " << i;
        }
    }
}

// Every kind of message, read whole and one byte per call.
TEST(MidiByteStreamTest, DecodesEveryKindOfMessage) {
    struct Case {
        std::string name;
        Bytes bytes;
        Words words;
    };
    const std::vector<Case> cases = {
        {"program changes take one data byte", {0xC3, 0x05, 0x06}, {0x20C30500, 0x20C30600}},
        {"channel pressure", {0xD1, 0x40}, {0x20D14000}},
        {"time code and song select", {0xF1, 0x05, 0xF3, 0x02}, {0x10F10500, 0x10F30200}},
        {"tune request and undefined system bytes",
         {0xF6, 0xF4, 0xF5, 0xF9, 0xFD},
         {0x10F60000, 0x10F40000, 0x10F50000, 0x10F90000, 0x10FD0000}},
        {"real time",
         {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF},
         {0x10F80000, 0x10FA0000, 0x10FB0000, 0x10FC0000, 0x10FE0000, 0x10FF0000}},
        {"real time twice inside a message", {0x90, 0xF8, 0x3C, 0xFE, 0x64}, {0x10F80000, 0x10FE0000, 0x20903C64}},
        {"a system message ends running status", {0x90, 0x3C, 0x64, 0xF6, 0x3C, 0x64}, {0x20903C64, 0x10F60000}},
        {"data without a status is dropped", {0x3C, 0x64, 0xF7, 0x01, 0xB0, 0x07, 0x64}, {0x20B00764}},
        {"a status cut short by another", {0x90, 0x3C, 0xB1, 0x07, 0x64}, {0x20B10764}},
        {"one SysEx byte", framed({0x42}), {0x30014200, 0}},
        {"thirteen SysEx bytes are start, continue and end", framed(counting(13)), sysexWords(counting(13))},
        {"real time inside a SysEx after a few bytes",
         {0xF0, 1, 2, 3, 0xF8, 4, 5, 6, 7, 0xF7},
         cat({{0x10F80000}, sysexWords(counting(7))})},
        {"a SysEx ends running status", {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3C, 0x64}, {0x20903C64, 0x30010100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordsOf(c.bytes), c.words);
        // One byte per call puts a chunk border between any two bytes, so no state may depend on
        // seeing a message whole.
        EXPECT_EQ(wordsOf(c.bytes, 1), c.words);
    }
}

// The sequencer hands long SysEx over in pieces: where the pieces are cut may
// not change the words.
TEST(MidiByteStreamTest, ChunksDoNotChangeTheWords) {
    Bytes stream = {0x90, 0x3C, 0x64, 0x3E, 0x00, 0xF8};
    const Bytes big = framed(counting(300));
    stream.insert(stream.end(), big.begin(), big.end());
    stream.insert(stream.end(), {0xC0, 0x05, 0xF0, 1, 2, 3, 4, 5, 6, 0xF7, 0xE0, 0x00, 0x40});
    // The long SysEx divides evenly into fifty packets, so its end packet is full too, unlike the
    // one-byte end packet of a 301-byte payload.
    const Words whole = cat({{0x20903C64, 0x20903E00, 0x10F80000}, sysexWords(counting(300)), {0x20C00500},
                             sysexWords(counting(6)), {0x20E00040}});
    // The uncut stream is checked first; if that fails, the chunked runs would just repeat the
    // same error.
    ASSERT_EQ(wordsOf(stream), whole);
    for (std::size_t chunk : {1, 2, 3, 5, 6, 7, 13, 64}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
        EXPECT_EQ(wordsOf(stream, chunk), whole);
    }
}

TEST(MidiByteStreamTest, WordsBecomeWholeMessages) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Bytes> messages;
    };
    // Messages are listed in the order they finish: a clock between the start and end of a SysEx
    // comes out first, and the SysEx stays whole. Other messages and a new start close an open one
    // with 0xF7, but one still open when the words run out gets no 0xF7. Packets of other types
    // are skipped by their full size, so 0x40903C64 takes the next word with it and 0xF0000000 the
    // next three. A count of 9 is held to the six bytes a packet has.
    const std::vector<Case> cases = {
        {"note on", {0x20903C64}, {{0x90, 0x3C, 0x64}}},
        {"program change keeps two bytes", {0x20C30500}, {{0xC3, 0x05}}},
        {"channel pressure keeps two bytes", {0x20D24000}, {{0xD2, 0x40}}},
        {"system messages by their length", {0x10F80000, 0x10F21020, 0x10F30400}, {{0xF8}, {0xF2, 0x10, 0x20}, {0xF3, 0x04}}},
        {"more system messages", {0x10F10500, 0x10F60000, 0x10FF0000}, {{0xF1, 0x05}, {0xF6}, {0xFF}}},
        {"complete packet", {0x30020102, 0}, {{0xF0, 1, 2, 0xF7}}},
        {"one-byte complete packet", {0x30014200, 0}, {{0xF0, 0x42, 0xF7}}},
        {"empty complete packet", {0x30000000, 0}, {{0xF0, 0xF7}}},
        {"a count of 9 gives six bytes", {0x30090102, 0x03040506}, {framed(counting(6))}},
        {"start, continue and end join",
         {0x30160102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0},
         {framed(counting(13, 1))}},
        {"other packet types skipped by size", {0x40903C64, 0x12345678, 0x20803C00}, {{0x80, 0x3C, 0x00}}},
        {"words without a wire form are skipped",
         {0x00000000, 0x40903C64, 0, 0x203C0102, 0x10F00000, 0x10F70000, 0x30460102, 0, 0xF0000000, 0, 0, 0,
          0x20903C64},
         {{0x90, 0x3C, 0x64}}},
        {"data byte as a channel status", {0x203C6400}, {}},
        {"channel status in a system word", {0x10903C64}, {}},
        {"an open sysex goes as far as it goes", {0x30160102, 0x03040506}, {{0xF0, 1, 2, 3, 4, 5, 6}}},
        {"a new start ends an open one", {0x30120102, 0, 0x30010300, 0}, {{0xF0, 1, 2, 0xF7}, {0xF0, 3, 0xF7}}},
        {"a message ends an open sysex",
         {0x30160102, 0x03040506, 0x10F60000},
         {framed(counting(6)), {0xF6}}},
        {"real time leaves a sysex whole",
         {0x30160102, 0x03040506, 0x10F80000, 0x30310700, 0},
         {{0xF8}, framed(counting(7))}},
        {"an end without a start", {0x30320102, 0}, {{0xF0, 1, 2, 0xF7}}},
        {"a continue without a start", {0x30220102, 0, 0x30310300, 0}, {{0xF0, 1, 2, 3, 0xF7}}},
        {"a sysex first word missing its second", {0x30020102}, {{0xF0, 1, 2, 0xF7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messagesFromWords(c.words), c.messages);
    }
}

// Every SysEx length across the packet boundaries comes back byte for byte,
// read whole or fed one byte per call as a chunking sender would.
TEST(MidiByteStreamTest, SysExOfEveryLengthRoundTrips) {
    // From 0 to 40 the length passes the multiples of six up to 36, where a payload exactly fills
    // its last packet and one more byte needs another.
    for (std::size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        // The length is also the first data value, so payloads of different lengths differ from
        // their first byte: length 3 gives 3, 4, 5.
        const Bytes message = framed(counting(length, static_cast<std::uint8_t>(length)));
        MidiByteDecoder whole;
        MidiPacketList packets;
        whole.decode(message, packets);
        // Expecting a list with exactly one message also rules out a SysEx split in two or
        // followed by an extra one.
        EXPECT_EQ(messagesFromWords(packets.words()), std::vector<Bytes>{message});

        // A second decoder and list, so the bytewise run starts without state from the whole one.
        MidiByteDecoder byByte;
        MidiPacketList pieces;
        for (const std::uint8_t b : message)
            byByte.decode(std::span(&b, 1), pieces);
        EXPECT_EQ(messagesFromWords(pieces.words()), std::vector<Bytes>{message});
    }
}

TEST(MidiByteStreamTest, EveryMessageKindRoundTrips) {
    // No event relies on running status, because messages come back with their status byte and
    // would not match. The clock sits between messages, so finishing order equals stream order.
    const std::vector<Bytes> events = {
        {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}, {0xA0, 1, 2}, {0xB5, 7, 100}, {0xC3, 5}, {0xD9, 0x40},
        {0xE0, 0x00, 0x40}, {0xF1, 3},          {0xF2, 1, 2}, {0xF3, 4},      {0xF6},    {0xF8},
        framed(counting(1)), framed(counting(6)), framed(counting(7)), framed(counting(300)), {0xFF},
    };
    Bytes stream;
    for (const Bytes& e : events)
        stream.insert(stream.end(), e.begin(), e.end());
    // A chunk of 1000 takes the whole stream in one call, 1 cuts everywhere, and 4 drifts against
    // the three-byte messages.
    for (std::size_t chunk : {1, 4, 1000}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(messagesFromWords(wordsOf(stream, chunk)), events);
    }
}

// The backend threads keep one decoder and one packet list per source: once
// they have grown to the traffic, decoding takes nothing more from the
// allocator. A message under running status leaves with its status byte.
TEST(MidiByteStreamTest, ADecoderKeptAcrossCallsStopsAllocating) {
    Bytes stream = {0x90, 0x3C, 0x64, 0x3E, 0x00, 0xF8, 0xC0, 0x05};
    const Bytes big = framed(counting(500));
    stream.insert(stream.end(), big.begin(), big.end());
    MidiByteDecoder decoder;
    MidiPacketList packets;
    const auto feed = [&] {
        // The 510 bytes go in as 31 chunks of 16 and a last one of 14, so the SysEx stays open
        // over many calls.
        for (std::size_t at = 0; at < stream.size(); at += 16)
            decoder.decode(std::span(stream).subspan(at, std::min<std::size_t>(16, stream.size() - at)), packets);
    };
    // The first pass is the warm-up that lets the list grow. The stream starts with a status byte
    // and ends with 0xF7, so the second pass gives the same packets as the first.
    feed();
    // Empties the list for the second pass; the guarded run depends on the storage being kept.
    packets.clear();
    {
        AllocationGuard guard;
        feed();
    }
    // Four one-word messages plus 84 SysEx packets of two words make 172, all from the second
    // pass.
    EXPECT_EQ(packets.words().size(), 4 + sysexWordCount(500));
    std::size_t bytes = 0;
    const auto messages = messagesFromWords(packets.words());
    for (const Bytes& m : messages)
        bytes += m.size();
    EXPECT_EQ(bytes, stream.size() + 1);
    // Two note-ons, a clock, a program change and the SysEx.
    EXPECT_EQ(messages.size(), 5u);
}

}  // namespace
}  // namespace platform::midi
