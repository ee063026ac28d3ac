// The JACK MIDI backend's per-cycle routine over port buffers in memory and
// rings small enough that records straddle their end all the time.
#include "Platform/Midi/JackMidiPeriod.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace platform::midi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Input and output buffers alike answer how many events they hold.
struct Buffer {
    virtual ~Buffer() = default;
    virtual std::size_t count() const = 0;
};

struct InputBuffer : Buffer {
    std::size_t count() const override { return events.size(); }
    std::vector<Bytes> events;
};

struct OutputBuffer : Buffer {
    std::size_t count() const override { return events.size(); }
    std::size_t capacity = 1024;  // bytes one cycle holds
    std::size_t used = 0;
    std::vector<Bytes> events;    // this cycle's
    std::vector<Bytes> all;       // every cycle's
};

struct MemoryApi {
    std::uint32_t eventCount(void* b) { return static_cast<std::uint32_t>(static_cast<Buffer*>(b)->count()); }
    bool event(void* b, std::uint32_t i, const std::uint8_t*& data, std::size_t& size) {
        const Bytes& e = static_cast<InputBuffer*>(static_cast<Buffer*>(b))->events[i];
        data = e.data();
        size = e.size();
        return true;
    }
    void clear(void* b) {
        auto* out = static_cast<OutputBuffer*>(static_cast<Buffer*>(b));
        out->used = 0;
        out->events.clear();
    }
    std::uint8_t* reserve(void* b, std::uint32_t, std::size_t size) {
        auto* out = static_cast<OutputBuffer*>(static_cast<Buffer*>(b));
        if (out->used + size > out->capacity)
            return nullptr;
        out->used += size;
        out->events.emplace_back(size);
        return out->events.back().data();
    }
};

struct Ring {
    explicit Ring(std::size_t bytes) : ring(jack_ringbuffer_create(bytes)) {}
    ~Ring() { jack_ringbuffer_free(ring); }
    jack_ringbuffer_t* ring;
};

Bytes event(std::size_t serial) {
    Bytes bytes(1 + serial % 9);  // 1 to 9 bytes
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(serial + i);
    return bytes;
}

std::vector<std::pair<std::uint32_t, Bytes>> drain(jack_ringbuffer_t* ring) {
    std::vector<std::pair<std::uint32_t, Bytes>> records;
    JackMidiRingReader reader(ring);
    JackMidiRecordHeader header;
    while (reader.next(header)) {
        Bytes bytes(jackMidiRecordSize(header));
        reader.take(header, bytes.data());
        records.emplace_back(jackMidiRecordSlot(header), std::move(bytes));
    }
    reader.advance();
    return records;
}

// Cycle after cycle two input ports' events pass through a 64-byte ring that
// a reader empties between cycles, whole and in order, with their slots; a
// cycle that brings more than the ring holds keeps what fits, in order, and
// counts the rest.
TEST(MidiPeriodRingTest, IncomingEventsCrossTheRingEndWhole) {
    Ring incoming(64), outgoing(64);
    InputBuffer first, second;
    void* inputs[3] = {static_cast<Buffer*>(&first), nullptr, static_cast<Buffer*>(&second)};
    MemoryApi api;
    std::size_t serial = 0;
    for (int cycle = 0; cycle < 200; ++cycle) {
        SCOPED_TRACE(cycle);
        first.events = {event(serial), event(serial + 1)};
        second.events = {event(serial + 2)};
        const auto counts = runJackMidiPeriod(api, std::span<void* const>(inputs), {}, incoming.ring, outgoing.ring);
        EXPECT_EQ(counts.received, 3u);
        EXPECT_EQ(counts.droppedIn, 0u);
        const auto records = drain(incoming.ring);
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(records[0], std::pair(0u, event(serial)));
        EXPECT_EQ(records[1], std::pair(0u, event(serial + 1)));
        EXPECT_EQ(records[2], std::pair(2u, event(serial + 2)));
        serial += 3;
    }

    first.events.clear();
    for (std::size_t i = 0; i < 8; ++i)
        first.events.push_back(Bytes(9, static_cast<std::uint8_t>(i)));  // 13 bytes a record: four fit in 63
    second.events = {Bytes{0xF8}};                                       // five bytes: fits after them
    const auto counts = runJackMidiPeriod(api, std::span<void* const>(inputs), {}, incoming.ring, outgoing.ring);
    EXPECT_EQ(counts.received, 5u);
    EXPECT_EQ(counts.droppedIn, 4u);
    const auto records = drain(incoming.ring);
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(records[i], std::pair(0u, Bytes(9, static_cast<std::uint8_t>(i))));
    EXPECT_EQ(records[4], std::pair(2u, Bytes{0xF8}));
}

// Records queued through a 64-byte ring reach their output ports in order
// across its end; a port gone since (a null slot) has its records skipped, a
// cycle's full buffer leaves the rest for the next cycle, and an event no
// cycle could hold is dropped and counted.
TEST(MidiPeriodRingTest, OutgoingRecordsReachTheirPortsInOrder) {
    Ring incoming(64), outgoing(64);
    OutputBuffer a, b;
    a.capacity = 20;  // fewer bytes than some cycles bring
    void* outputs[3] = {static_cast<Buffer*>(&a), nullptr, static_cast<Buffer*>(&b)};
    MemoryApi api;
    std::vector<Bytes> expectedA, expectedB;
    std::size_t serial = 0, cycles = 0;
    JackMidiPeriodCounts total;
    while (serial < 300 || jack_ringbuffer_read_space(outgoing.ring) > 0) {
        ASSERT_LT(++cycles, 1000u) << "records stuck in the ring";
        // Queue what fits, as a sender would, spread over the three slots.
        for (; serial < 300; ++serial) {
            const std::uint32_t slot = serial % 3;
            const Bytes bytes = event(serial);
            if (!writeJackMidiRecord(outgoing.ring, slot, bytes.data(), bytes.size()))
                break;
            if (slot == 0)
                expectedA.push_back(bytes);
            else if (slot == 2)
                expectedB.push_back(bytes);
        }
        const auto counts = runJackMidiPeriod(api, {}, std::span<void* const>(outputs), incoming.ring, outgoing.ring);
        EXPECT_LE(a.used, a.capacity);
        total.sent += counts.sent;
        total.droppedOut += counts.droppedOut;
        a.all.insert(a.all.end(), a.events.begin(), a.events.end());
        b.all.insert(b.all.end(), b.events.begin(), b.events.end());
    }
    EXPECT_EQ(a.all, expectedA);
    EXPECT_EQ(b.all, expectedB);
    EXPECT_EQ(total.sent, 300u);
    EXPECT_EQ(total.droppedOut, 0u);

    const Bytes tooBig(21, 0x11);
    ASSERT_TRUE(writeJackMidiRecord(outgoing.ring, 0, tooBig.data(), tooBig.size()));
    ASSERT_TRUE(writeJackMidiRecord(outgoing.ring, 0, expectedA.front().data(), expectedA.front().size()));
    const auto counts = runJackMidiPeriod(api, {}, std::span<void* const>(outputs), incoming.ring, outgoing.ring);
    EXPECT_EQ(counts.droppedOut, 1u);
    EXPECT_EQ(a.events, std::vector<Bytes>{expectedA.front()});
}

}  // namespace
}  // namespace platform::midi
