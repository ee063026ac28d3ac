#include "Platform/Midi/MidiByteStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint32_t>;

Bytes run(std::uint8_t from, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>((from + i) & 0x7F);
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

std::vector<Words> packetsOf(const MidiPacketList& list) {
    std::vector<Words> packets;
    for (std::size_t i = 0; i < list.size(); ++i)
        packets.emplace_back(list[i].begin(), list[i].end());
    return packets;
}

// Byte streams as the sequencer and JACK hand them over, one call per chunk,
// and the packets each chunk gives.
TEST(MidiByteStreamTest, DecodesByteStreamsIntoOnePacketPerMessage) {
    struct Case {
        std::string name;
        std::vector<Bytes> chunks;
        std::vector<std::vector<Words>> packets;  // per chunk
    };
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
        {"six-byte sysex is one complete packet", {framed(run(1, 6))}, {{{0x30060102, 0x03040506}}}},
        {"seven-byte sysex", {framed(run(1, 7))}, {{{0x30160102, 0x03040506, 0x30310700, 0}}}},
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
        ASSERT_EQ(c.chunks.size(), c.packets.size());
        for (std::size_t i = 0; i < c.chunks.size(); ++i) {
            MidiPacketList out;
            decoder.decode(c.chunks[i], out);
            EXPECT_EQ(packetsOf(out), c.packets[i]) << "chunk " << i;
        }
    }
}

TEST(MidiByteStreamTest, WordsBecomeWholeMessages) {
    struct Case {
        std::string name;
        Words words;
        std::vector<Bytes> messages;
    };
    const std::vector<Case> cases = {
        {"note on", {0x20903C64}, {{0x90, 0x3C, 0x64}}},
        {"program change keeps two bytes", {0x20C30500}, {{0xC3, 0x05}}},
        {"system messages by their length", {0x10F80000, 0x10F21020, 0x10F30400}, {{0xF8}, {0xF2, 0x10, 0x20}, {0xF3, 0x04}}},
        {"complete packet", {0x30020102, 0}, {{0xF0, 1, 2, 0xF7}}},
        {"start, continue and end join",
         {0x30160102, 0x03040506, 0x30260708, 0x090A0B0C, 0x30310D00, 0},
         {framed(run(1, 13))}},
        {"other packet types skipped by size", {0x40903C64, 0x12345678, 0x20803C00}, {{0x80, 0x3C, 0x00}}},
        {"data byte as a channel status", {0x203C6400}, {}},
        {"channel status in a system word", {0x10903C64}, {}},
        {"an open sysex goes as far as it goes", {0x30160102, 0x03040506}, {{0xF0, 1, 2, 3, 4, 5, 6}}},
        {"a new start ends an open one", {0x30120102, 0, 0x30010300, 0}, {{0xF0, 1, 2}, {0xF0, 3, 0xF7}}},
        {"an end without a start", {0x30320102, 0}, {{1, 2, 0xF7}}},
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
    for (std::size_t length = 0; length <= 40; ++length) {
        SCOPED_TRACE(length);
        const Bytes message = framed(run(static_cast<std::uint8_t>(length), length));
        MidiByteDecoder whole;
        MidiPacketList packets;
        whole.decode(message, packets);
        EXPECT_EQ(messagesFromWords(packets.words()), std::vector<Bytes>{message});

        MidiByteDecoder byByte;
        MidiPacketList pieces;
        for (const std::uint8_t b : message)
            byByte.decode(std::span(&b, 1), pieces);
        EXPECT_EQ(messagesFromWords(pieces.words()), std::vector<Bytes>{message});
    }
}

}  // namespace
}  // namespace platform::midi
