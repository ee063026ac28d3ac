/*
 * Exercises two converters, one from a MIDI byte stream to packet words and one from words back to
 * wire events, both writing into storage the caller supplies. Tables of literal words and bytes
 * fix the expected format, and further tests vary chunk size and storage size to show that neither
 * changes the result. The helpers wordsOf and eventsOf call a converter repeatedly and resume from
 * the counts it returns, since one call may consume just part of its input. The last tests chain
 * both directions, once for equality and once under an allocation guard.
 */
#include "Platform/Midi/MidiBytesToWords.h"
#include "Platform/Midi/MidiWords.h"
#include "Platform/Midi/MidiWordsToBytes.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

using namespace platform::midi;

namespace fuzzmoor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

// Gives consecutive values cut to seven bits, because a byte of 0x80 or more would end the SysEx
// it sits in. With the default start, the 127th byte is 0x7F and the 128th wraps to 0.
Bytes counting(std::size_t n, std::uint8_t first = 1) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((first + i) & 0x7F);
    return bytes;
}

Bytes framed(const Bytes& payload) {
    Bytes bytes(payload.size() + 2);
    bytes.front() = 0xF0;
    std::copy(payload.begin(), payload.end(), bytes.begin() + 1);
    bytes.back() = 0xF7;
    return bytes;
}

// Sizes the buffer by sysexWordCount, then trims it to what was really written. Expected words
// made here come from the library's own writer, so the cases with literal SysEx words are the ones
// that tie the layout to fixed numbers.
Words sysexWords(const Bytes& payload) {
    Words words(sysexWordCount(payload.size()));
    words.resize(writeSysExWords(payload, words));
    return words;
}

Words cat(std::initializer_list<Words> parts) {
    Words all;
    for (const Words& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Feeds the stream in chunks of `chunk` bytes through `room` words of storage.
Words wordsOf(const Bytes& bytes, std::size_t chunk = SIZE_MAX, std::size_t room = 64) {
    // One converter serves all chunks, since running status and a half-read message have to
    // survive from one call to the next.
    MidiBytesToWords converter;
    Words words;
    std::vector<std::uint32_t> storage(room);
    for (std::size_t at = 0; at < bytes.size();) {
        std::span<const std::uint8_t> piece(bytes.data() + at, std::min(chunk, bytes.size() - at));
        while (!piece.empty()) {
            const auto p = converter.convert(piece, storage);
            // Reading nothing is acceptable only when the storage is smaller than the most words
            // one byte can give. Returning then keeps the loop from spinning on the same piece.
            EXPECT_TRUE(p.bytesRead > 0 || storage.size() < MidiBytesToWords::maxWordsPerByte);
            if (p.bytesRead == 0) return words;
            words.insert(words.end(), storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(p.wordsWritten));
            piece = piece.subspan(p.bytesRead);
            // The outer loop has no step of its own; its position moves here, by what was
            // consumed.
            at += p.bytesRead;
        }
    }
    return words;
}

// Converts every word into events, the bytes of one event joined over as many
// calls as `room` bytes of storage need.
std::vector<Bytes> eventsOf(const Words& words, std::size_t room = 64) {
    MidiWordsToBytes converter;
    std::vector<Bytes> events;
    Bytes current;
    std::vector<std::uint8_t> storage(room);
    std::span<const std::uint32_t> rest(words);
    while (!rest.empty()) {
        const auto p = converter.convert(rest, storage);
        current.insert(current.end(), storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(p.bytesWritten));
        // A call can end an event without using up all words, so the bytes collected so far are
        // closed off here and the remaining words go into the next call.
        if (p.eventEnds) {
            events.push_back(current);
            current.clear();
        }
        // Reading no words is still progress if bytes were written or an event ended, as may
        // happen when an open SysEx is closed before the next packet is read. A call that does
        // none of these would repeat forever.
        if (p.wordsRead == 0 && !p.eventEnds && p.bytesWritten == 0) {
            ADD_FAILURE() << "no progress with " << room << " bytes of room";
            break;
        }
        rest = rest.subspan(p.wordsRead);
    }
    // An unfinished SysEx is kept as a last event, so a missing end shows up in the comparison.
    if (!current.empty()) events.push_back(current);
    return events;
}

TEST(MidiBytesToWordsTest, TurnsAByteStreamIntoPacketWords) {
    struct Case {
        std::string name;
        Bytes bytes;
        Words words;
    };
    // In 0x20903C64 the leading 2 marks a channel message, the 0 is the group, and 90 3C 64 are
    // the wire bytes. In 0x30160102 the 3 marks SysEx, the 1 after the group a start, the 6 its
    // byte count, and 01 02 the first data. Complete, start, continue and end are 0, 1, 2 and 3,
    // and unused bytes are zero.
    const std::vector<Case> cases = {
        {"a note-on", {0x90, 0x3C, 0x64}, {0x20903C64}},
        {"running status", {0x90, 0x3C, 0x64, 0x3E, 0x00}, {0x20903C64, 0x20903E00}},
        {"program changes take one data byte", {0xC3, 0x05, 0x06}, {0x20C30500, 0x20C30600}},
        {"channel pressure", {0xD1, 0x40}, {0x20D14000}},
        {"song position", {0xF2, 0x10, 0x20}, {0x10F21020}},
        {"time code and song select", {0xF1, 0x05, 0xF3, 0x02}, {0x10F10500, 0x10F30200}},
        {"tune request and undefined system bytes", {0xF6, 0xF4, 0xF5, 0xF9, 0xFD}, {0x10F60000, 0x10F40000, 0x10F50000, 0x10F90000, 0x10FD0000}},
        {"real time", {0xF8, 0xFA, 0xFB, 0xFC, 0xFE, 0xFF}, {0x10F80000, 0x10FA0000, 0x10FB0000, 0x10FC0000, 0x10FE0000, 0x10FF0000}},
        {"real time inside a message", {0x90, 0xF8, 0x3C, 0xFE, 0x64}, {0x10F80000, 0x10FE0000, 0x20903C64}},
        {"a system message ends running status", {0x90, 0x3C, 0x64, 0xF6, 0x3C, 0x64}, {0x20903C64, 0x10F60000}},
        {"data without a status is dropped", {0x3C, 0x64, 0xF7, 0x01, 0xB0, 0x07, 0x64}, {0x20B00764}},
        {"a status cut short by another", {0x90, 0x3C, 0xB1, 0x07, 0x64}, {0x20B10764}},
        {"an empty SysEx gives nothing", {0xF0, 0xF7}, {}},
        {"one SysEx byte", framed({0x42}), {0x30014200, 0}},
        {"six SysEx bytes are one packet", framed(counting(6)), sysexWords(counting(6))},
        {"seven are a start and an end", framed(counting(7)), {0x30160102, 0x03040506, 0x30310700, 0}},
        {"thirteen are start, continue and end", framed(counting(13)), sysexWords(counting(13))},
        {"real time inside a SysEx", {0xF0, 1, 2, 3, 0xF8, 4, 5, 6, 7, 0xF7}, cat({{0x10F80000}, sysexWords(counting(7))})},
        {"a status ends a SysEx without its F7", {0xF0, 1, 2, 0x90, 0x3C, 0x64}, {0x30020102, 0, 0x20903C64}},
        {"a SysEx ends running status", {0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7, 0x3C, 0x64}, {0x20903C64, 0x30010100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wordsOf(c.bytes), c.words);
    }
}

// The sequencer hands long SysEx over in pieces, and a backend may have little
// room for words: neither may change what comes out.
TEST(MidiBytesToWordsTest, ChunksAndRoomDoNotChangeTheWords) {
    Bytes stream = {0x90, 0x3C, 0x64, 0x3E, 0x00, 0xF8};
    const Bytes big = framed(counting(300));
    stream.insert(stream.end(), big.begin(), big.end());
    stream.insert(stream.end(), {0xC0, 0x05, 0xF0, 1, 2, 3, 4, 5, 6, 0xF7, 0xE0, 0x00, 0x40});
    // The 300 payload bytes fill fifty packets of six, or 100 words, so the whole stream comes to
    // 107 words.
    const Words whole = cat({{0x20903C64, 0x20903E00, 0x10F80000}, sysexWords(counting(300)), {0x20C00500},
                             sysexWords(counting(6)), {0x20E00040}});
    ASSERT_EQ(wordsOf(stream), whole);
    // The sizes cut messages at many different places, including inside the three-byte note and on
    // both sides of the six bytes a SysEx packet carries.
    for (std::size_t chunk : {1, 2, 3, 5, 6, 7, 13, 64}) {
        SCOPED_TRACE(testing::Message() << "chunks of " << chunk);
        EXPECT_EQ(wordsOf(stream, chunk), whole);
    }
    for (std::size_t room : {3, 4, 5}) {
        SCOPED_TRACE(testing::Message() << room << " words of room");
        EXPECT_EQ(wordsOf(stream, 7, room), whole);
    }
    // Too little room for the worst byte reads nothing rather than writing past it.
    MidiBytesToWords converter;
    // Three words can be due for one byte: a tune request inside an open SysEx closes a two-word
    // packet and adds a word of its own. Two words of storage are therefore refused.
    std::uint32_t two[2];
    EXPECT_EQ(converter.convert(stream, two).bytesRead, 0u);
}

TEST(MidiWordsToBytesTest, TurnsWordsIntoEventsWithTheirWireLength) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Bytes> events;
    };
    // Any message word closes an open SysEx here, even real time, as the 0x10F80000 case shows;
    // messagesFromWords treats that differently. The note-on right after 0xF0000000 must still
    // come out, so that word is skipped alone and not as part of a longer packet.
    const std::vector<Case> cases = {
        {"a note-on", {0x20903C64}, {{0x90, 0x3C, 0x64}}},
        {"a control change", {0x20B00764}, {{0xB0, 0x07, 0x64}}},
        {"a program change is two bytes", {0x20C30500}, {{0xC3, 0x05}}},
        {"channel pressure is two bytes", {0x20D24000}, {{0xD2, 0x40}}},
        {"system messages", {0x10F21020, 0x10F10500, 0x10F60000, 0x10F80000, 0x10FF0000},
         {{0xF2, 0x10, 0x20}, {0xF1, 0x05}, {0xF6}, {0xF8}, {0xFF}}},
        {"a one-byte SysEx", {0x30014200, 0}, {{0xF0, 0x42, 0xF7}}},
        {"a split SysEx is one event", sysexWords(counting(20)), {framed(counting(20))}},
        {"an empty complete packet", {0x30000000, 0}, {{0xF0, 0xF7}}},
        {"a continue without a start opens one", {0x30220102, 0, 0x30310300, 0}, {{0xF0, 1, 2, 3, 0xF7}}},
        {"an end without a start", {0x30310700, 0}, {{0xF0, 7, 0xF7}}},
        {"a start closes an open SysEx", {0x30160102, 0x03040506, 0x30010700, 0},
         {framed(counting(6)), {0xF0, 7, 0xF7}}},
        {"a message closes an open SysEx", {0x30160102, 0x03040506, 0x10F80000},
         {framed(counting(6)), {0xF8}}},
        {"a count of 9 writes six bytes", {0x30090102, 0x03040506}, {framed(counting(6))}},
        {"words without a wire form are skipped",
         {0x00000000, 0x40903C64, 0x203C0102, 0x10F00000, 0x10F70000, 0x30460102, 0, 0xF0000000, 0x20903C64},
         {{0x90, 0x3C, 0x64}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventsOf(c.words), c.events);
        // The smallest room that always makes progress changes nothing.
        EXPECT_EQ(eventsOf(c.words, MidiWordsToBytes::maxBytesPerPacket), c.events);
    }
}

TEST(MidiWordsToBytesTest, ASysExMayArriveOverSeveralCalls) {
    const Words words = sysexWords(counting(13));
    MidiWordsToBytes converter;
    std::uint8_t out[16];
    // Thirteen bytes make three packets in six words. The first two words are the start packet,
    // giving 0xF0 and six data bytes but no end.
    auto p = converter.convert(std::span(words).first(2), out);
    EXPECT_EQ(p.wordsRead, 2u);
    EXPECT_FALSE(p.eventEnds);
    EXPECT_EQ(Bytes(out, out + p.bytesWritten), (Bytes{0xF0, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(converter.inSysEx());
    // The continue and end packets belong to one event, so a single call takes all four words and
    // writes six bytes, one byte and 0xF7.
    p = converter.convert(std::span(words).subspan(2), out);
    EXPECT_EQ(p.wordsRead, 4u);
    EXPECT_TRUE(p.eventEnds);
    EXPECT_EQ(Bytes(out, out + p.bytesWritten), (Bytes{7, 8, 9, 10, 11, 12, 13, 0xF7}));
    EXPECT_FALSE(converter.inSysEx());

    // Room for less than the next packet reads nothing.
    std::uint8_t small[2];
    // The start packet would need seven bytes, its 0xF0 and six of data.
    p = converter.convert(words, small);
    EXPECT_EQ(p.wordsRead, 0u);
    EXPECT_EQ(p.bytesWritten, 0u);
}

TEST(MidiByteCodecTest, BytesComeBackFromTheirWords) {
    // The events all carry their own status byte, since running status would come back expanded
    // and differ. An empty SysEx is left out because this byte converter gives no words for it.
    const std::vector<Bytes> events = {
        {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0x00}, {0xA0, 1, 2}, {0xB5, 7, 100}, {0xC3, 5}, {0xD9, 0x40},
        {0xE0, 0x00, 0x40}, {0xF1, 3},          {0xF2, 1, 2}, {0xF3, 4},      {0xF6},    {0xF8},
        framed(counting(1)), framed(counting(6)), framed(counting(7)), framed(counting(300)), {0xFF},
    };
    Bytes stream;
    for (const Bytes& e : events) stream.insert(stream.end(), e.begin(), e.end());
    for (std::size_t chunk : {1, 4, 1000}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(eventsOf(wordsOf(stream, chunk)), events);
    }
}

// The JACK backend converts on its process thread: both directions must work
// in the storage they are given and take nothing from the allocator or a lock.
TEST(MidiByteCodecTest, ConvertsWithoutAllocatingOrLocking) {
    Bytes stream = {0x90, 0x3C, 0x64, 0x3E, 0x00, 0xF8, 0xC0, 0x05};
    const Bytes big = framed(counting(500));
    stream.insert(stream.end(), big.begin(), big.end());
    // Sixteen entries must cover maxWordsPerByte and maxBytesPerPacket, or the loops below would
    // stop advancing.
    std::array<std::uint32_t, 16> words{};
    std::array<std::uint8_t, 16> bytes{};
    MidiBytesToWords in;
    MidiWordsToBytes out;
    // Plain counters, because collecting the output in vectors would itself allocate under the
    // guard.
    std::size_t wordsSeen = 0, bytesSeen = 0, events = 0;
    {
        AllocationGuard guard;
        std::span<const std::uint8_t> rest(stream);
        while (!rest.empty()) {
            const auto p = in.convert(rest, words);
            rest = rest.subspan(p.bytesRead);
            wordsSeen += p.wordsWritten;
            std::span<const std::uint32_t> pending(words.data(), p.wordsWritten);
            // The words must be drained completely before the next convert call overwrites the
            // array.
            while (!pending.empty()) {
                const auto q = out.convert(pending, bytes);
                pending = pending.subspan(q.wordsRead);
                bytesSeen += q.bytesWritten;
                events += q.eventEnds ? 1 : 0;
            }
        }
    }
    // Two note-ons, a clock and a program change are one word each. The 500 payload bytes need 84
    // packets, or 168 words, for 172 in total.
    EXPECT_EQ(wordsSeen, 4 + sysexWordCount(500));
    // The second note-on came under running status and leaves with its status byte.
    EXPECT_EQ(bytesSeen, stream.size() + 1);
    // The four short messages and the SysEx.
    EXPECT_EQ(events, 5u);
}

}  // namespace
}  // namespace fuzzmoor::test
