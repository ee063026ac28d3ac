#pragma once
// The JACK MIDI backend's work in one process cycle, apart from JACK itself,
// so that a benchmark can run it over buffers in memory: every event of every
// input port goes into the incoming ring, and the outgoing ring is drained
// into the output ports' buffers. Both rings hold records of a header (the
// port's slot and the event's size) followed by the event's bytes.
//
// Real-time safe: no allocation, lock or wait; a full ring drops the incoming
// event (counted), a full output buffer leaves the rest of the outgoing ring
// for the next cycle.
//
// `Api` reaches the port buffers:
//   std::uint32_t eventCount(void* buffer);
//   bool event(void* buffer, std::uint32_t index, const std::uint8_t*& data, std::size_t& size);
//   void clear(void* buffer);
//   std::size_t maxEventSize(void* buffer);
//   std::uint8_t* reserve(void* buffer, std::uint32_t time, std::size_t size);  // null when full
#include <jack/ringbuffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::midi {

struct JackMidiRecordHeader {
    std::uint32_t slot;
    std::uint32_t size;
};

struct JackMidiPeriodCounts {
    std::uint32_t received = 0;  // events put into the incoming ring
    std::uint32_t sent = 0;      // records taken from the outgoing ring
    std::uint32_t droppedIn = 0;
    std::uint32_t droppedOut = 0;
};

/// Writes a record whole: the reader never sees a header without its bytes.
/// Returns false, writing nothing, when the ring lacks room.
inline bool writeJackMidiRecord(jack_ringbuffer_t* ring, std::uint32_t slot, const std::uint8_t* data,
                                std::size_t size) noexcept {
    const JackMidiRecordHeader header{slot, static_cast<std::uint32_t>(size)};
    if (jack_ringbuffer_write_space(ring) < sizeof header + size)
        return false;
    jack_ringbuffer_data_t vector[2];
    jack_ringbuffer_get_write_vector(ring, vector);
    const std::uint8_t* parts[2] = {reinterpret_cast<const std::uint8_t*>(&header), data};
    const std::size_t sizes[2] = {sizeof header, size};
    std::size_t segment = 0, used = 0;
    for (int p = 0; p < 2; ++p) {
        std::size_t done = 0;
        while (done < sizes[p]) {
            const std::size_t n = std::min(sizes[p] - done, vector[segment].len - used);
            std::memcpy(vector[segment].buf + used, parts[p] + done, n);
            done += n;
            used += n;
            if (used == vector[segment].len) {
                ++segment;
                used = 0;
            }
        }
    }
    jack_ringbuffer_write_advance(ring, sizeof header + size);
    return true;
}

template <class Api>
JackMidiPeriodCounts runJackMidiPeriod(Api& api, std::span<void* const> inputs, std::span<void* const> outputs,
                                       jack_ringbuffer_t* incoming, jack_ringbuffer_t* outgoing) noexcept {
    JackMidiPeriodCounts counts;
    for (std::size_t slot = 0; slot < inputs.size(); ++slot) {
        void* buffer = inputs[slot];
        if (buffer == nullptr)
            continue;
        const std::uint32_t n = api.eventCount(buffer);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            if (!api.event(buffer, i, data, size) || size == 0)
                continue;
            if (writeJackMidiRecord(incoming, static_cast<std::uint32_t>(slot), data, size))
                ++counts.received;
            else
                ++counts.droppedIn;
        }
    }

    for (void* buffer : outputs)
        if (buffer != nullptr)
            api.clear(buffer);
    for (;;) {
        const std::size_t readable = jack_ringbuffer_read_space(outgoing);
        JackMidiRecordHeader header;
        if (readable < sizeof header)
            break;
        jack_ringbuffer_peek(outgoing, reinterpret_cast<char*>(&header), sizeof header);
        if (readable < sizeof header + header.size)
            break;  // never happens with whole records; kept for a torn writer
        void* buffer = header.slot < outputs.size() ? outputs[header.slot] : nullptr;
        if (buffer == nullptr) {
            // The port went away after the record was queued.
            jack_ringbuffer_read_advance(outgoing, sizeof header + header.size);
            ++counts.sent;
            continue;
        }
        if (header.size > api.maxEventSize(buffer)) {
            jack_ringbuffer_read_advance(outgoing, sizeof header + header.size);
            ++counts.sent;
            ++counts.droppedOut;
            continue;
        }
        std::uint8_t* target = api.reserve(buffer, 0, header.size);
        if (target == nullptr)
            break;  // this cycle's buffer is full: the rest waits for the next
        jack_ringbuffer_read_advance(outgoing, sizeof header);
        jack_ringbuffer_read(outgoing, reinterpret_cast<char*>(target), header.size);
        ++counts.sent;
    }
    return counts;
}

}  // namespace platform::midi
