#pragma once
// The JACK MIDI backend's work in one process cycle, apart from JACK itself,
// so that a benchmark can run it over buffers in memory: every event of every
// input port goes into the incoming ring, and the outgoing ring is drained
// into the output ports' buffers. Both rings hold records of a four-byte
// header (the port's slot in the top byte, the event's size below it)
// followed by the event's bytes.
//
// Each ring is touched once per cycle: the cycle writes and reads through the
// ring's two segments directly and advances it once, so a record is never
// seen half written, and the per-event cost is a few bytes copied.
//
// Real-time safe: no allocation, lock or wait; a full ring drops the incoming
// event (counted), a full output buffer leaves the rest of the outgoing ring
// for the next cycle.
//
// `Api` reaches the port buffers:
//   std::uint32_t eventCount(void* buffer);
//   bool event(void* buffer, std::uint32_t index, const std::uint8_t*& data, std::size_t& size);
//   void clear(void* buffer);
//   std::uint8_t* reserve(void* buffer, std::uint32_t time, std::size_t size);  // null when it does not fit
// eventCount also counts what a cycle has reserved in an output buffer.
#include <jack/ringbuffer.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace platform::midi {

using JackMidiRecordHeader = std::uint32_t;
inline constexpr std::size_t jackMidiMaxRecordBytes = 0xFFFFFF;

constexpr JackMidiRecordHeader jackMidiRecordHeader(std::uint32_t slot, std::size_t size) noexcept {
    return slot << 24 | static_cast<std::uint32_t>(size);
}
constexpr std::uint32_t jackMidiRecordSlot(JackMidiRecordHeader header) noexcept { return header >> 24; }
constexpr std::size_t jackMidiRecordSize(JackMidiRecordHeader header) noexcept { return header & 0xFFFFFF; }

struct JackMidiPeriodCounts {
    std::uint32_t received = 0;  // events put into the incoming ring
    std::uint32_t sent = 0;      // records taken from the outgoing ring
    std::uint32_t droppedIn = 0;
    std::uint32_t droppedOut = 0;
};

/// Most MIDI events are three bytes or fewer: those are copied inline rather
/// than through a library call that costs more than the copy.
inline void copyJackMidiBytes(void* into, const void* from, std::size_t size) noexcept {
    auto* to = static_cast<std::uint8_t*>(into);
    const auto* source = static_cast<const std::uint8_t*>(from);
    if (size == 3) {
        to[0] = source[0];
        to[1] = source[1];
        to[2] = source[2];
    } else if (size < 3) {
        for (std::size_t i = 0; i < size; ++i)
            to[i] = source[i];
    } else {
        std::memcpy(to, source, size);
    }
}

/// A cursor over a ring's two segments (free ones for writing, filled ones
/// for reading), moving from the first to the second as it passes its end.
class JackMidiRingCursor {
public:
    void start(const jack_ringbuffer_data_t (&segments)[2]) noexcept {
        _second = segments[1];
        _at = segments[0].buf;
        _end = segments[0].buf + segments[0].len;
        _left = segments[0].len + segments[1].len;
        _onSecond = false;
    }
    std::size_t left() const noexcept { return _left; }
    /// Where the bytes that lie in one piece from here start, and how many.
    char* run(std::size_t& room) const noexcept {
        room = std::min(static_cast<std::size_t>(_end - _at), _left);
        return _at;
    }
    /// Where `size` bytes start when they lie in one piece, else null.
    char* contiguous(std::size_t size) noexcept {
        if (static_cast<std::size_t>(_end - _at) >= size)
            return _at;
        if (_at == _end && !_onSecond && _second.len >= size)
            return _second.buf;
        return nullptr;
    }
    void skip(std::size_t size) noexcept {
        _left -= size;
        while (size > 0) {
            const auto room = static_cast<std::size_t>(_end - _at);
            if (room >= size) {
                _at += size;
                return;
            }
            size -= room;
            next();
        }
    }
    void write(const void* from, std::size_t size) noexcept { move(const_cast<void*>(from), size, true); }
    void read(void* into, std::size_t size) noexcept { move(into, size, false); }
    /// Reads without moving.
    void peek(void* into, std::size_t size) const noexcept {
        JackMidiRingCursor copy = *this;
        copy.read(into, size);
    }

private:
    void next() noexcept {
        _at = _second.buf;
        _end = _second.buf + _second.len;
        _onSecond = true;
    }
    void move(void* other, std::size_t size, bool toRing) noexcept {
        auto* bytes = static_cast<char*>(other);
        _left -= size;
        while (size > 0) {
            if (_at == _end)
                next();
            const std::size_t n = std::min(size, static_cast<std::size_t>(_end - _at));
            if (toRing)
                copyJackMidiBytes(_at, bytes, n);
            else
                copyJackMidiBytes(bytes, _at, n);
            _at += n;
            bytes += n;
            size -= n;
        }
    }

    jack_ringbuffer_data_t _second{};
    char* _at = nullptr;
    char* _end = nullptr;
    std::size_t _left = 0;
    bool _onSecond = false;
};

/// One side of a ring for one cycle: the writer's free bytes or the reader's
/// filled ones, advanced once for everything handled.
template <bool Writing>
class JackMidiRingSide {
public:
    explicit JackMidiRingSide(jack_ringbuffer_t* ring) noexcept : _ring(ring) { restart(); }

    /// The bytes that lie in one piece, for a caller that handles whole
    /// records there itself and then commits them: a loop that keeps this
    /// pointer in a local is not made to reload it after every byte it stores.
    char* run(std::size_t& room) const noexcept { return _cursor.run(room); }
    void commit(std::size_t bytes) noexcept {
        _cursor.skip(bytes);
        _done += bytes;
    }

    /// Publishes what was written, or frees what was read, so far, and goes on
    /// from there.
    void advance() noexcept {
        finish();
        restart();
    }
    /// The same, as the last use of this side.
    void finish() noexcept {
        if constexpr (Writing)
            jack_ringbuffer_write_advance(_ring, _done);
        else
            jack_ringbuffer_read_advance(_ring, _done);
        _done = 0;
    }

protected:
    void restart() noexcept {
        jack_ringbuffer_data_t segments[2];
        if constexpr (Writing)
            jack_ringbuffer_get_write_vector(_ring, segments);
        else
            jack_ringbuffer_get_read_vector(_ring, segments);
        _cursor.start(segments);
        _done = 0;
    }

    jack_ringbuffer_t* _ring;
    JackMidiRingCursor _cursor;
    std::size_t _done = 0;
};

/// Writes records into a ring's free space; `advance` publishes them all.
class JackMidiRingWriter : public JackMidiRingSide<true> {
public:
    using JackMidiRingSide::JackMidiRingSide;

    /// False, writing nothing, when the record does not fit.
    bool put(std::uint32_t slot, const std::uint8_t* data, std::size_t size) noexcept {
        const std::size_t need = sizeof(JackMidiRecordHeader) + size;
        if (need > _cursor.left() || size > jackMidiMaxRecordBytes)
            return false;
        const JackMidiRecordHeader header = jackMidiRecordHeader(slot, size);
        if (char* at = _cursor.contiguous(need)) {
            std::memcpy(at, &header, sizeof header);
            copyJackMidiBytes(at + sizeof header, data, size);
            _cursor.skip(need);
        } else {
            _cursor.write(&header, sizeof header);
            _cursor.write(data, size);
        }
        _done += need;
        return true;
    }
};

/// Writes one whole record. Returns false, writing nothing, when the ring
/// lacks room.
inline bool writeJackMidiRecord(jack_ringbuffer_t* ring, std::uint32_t slot, const std::uint8_t* data,
                                std::size_t size) noexcept {
    JackMidiRingWriter writer(ring);
    if (!writer.put(slot, data, size))
        return false;
    writer.finish();
    return true;
}

/// Reads records from a ring's filled space; `advance` frees what was taken.
class JackMidiRingReader : public JackMidiRingSide<false> {
public:
    using JackMidiRingSide::JackMidiRingSide;

    /// The next record's header, when a whole record is there.
    bool next(JackMidiRecordHeader& header) noexcept {
        if (_cursor.left() < sizeof header)
            return false;
        if (const char* at = _cursor.contiguous(sizeof header))
            std::memcpy(&header, at, sizeof header);
        else
            _cursor.peek(&header, sizeof header);
        return _cursor.left() >= sizeof header + jackMidiRecordSize(header);
    }
    /// Copies the next record's bytes to `into` and moves past it.
    void take(JackMidiRecordHeader header, std::uint8_t* into) noexcept {
        const std::size_t size = jackMidiRecordSize(header);
        _cursor.skip(sizeof header);
        if (const char* at = _cursor.contiguous(size)) {
            copyJackMidiBytes(into, at, size);
            _cursor.skip(size);
        } else {
            _cursor.read(into, size);
        }
        _done += sizeof header + size;
    }
    void skip(JackMidiRecordHeader header) noexcept { commit(sizeof header + jackMidiRecordSize(header)); }
};

template <class Api>
JackMidiPeriodCounts runJackMidiPeriod(Api& api, std::span<void* const> inputs, std::span<void* const> outputs,
                                       jack_ringbuffer_t* incoming, jack_ringbuffer_t* outgoing) noexcept {
    JackMidiPeriodCounts counts;
    constexpr std::size_t headerBytes = sizeof(JackMidiRecordHeader);

    // Incoming: whole records straight into the ring's free run, kept in
    // locals; a record that would straddle the ring's end goes the long way.
    JackMidiRingWriter writer(incoming);
    std::size_t room = 0;
    char* at = writer.run(room);
    std::size_t pending = 0;
    for (std::size_t slot = 0; slot < inputs.size(); ++slot) {
        void* buffer = inputs[slot];
        if (buffer == nullptr)
            continue;
        const std::uint32_t n = api.eventCount(buffer);
        // Events that did not go the quick way; the rest were received. A
        // count kept per quick record ended up in memory, a store-to-load
        // chain through every record.
        std::uint32_t notQuick = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint8_t* data = nullptr;
            std::size_t size = 0;
            if (!api.event(buffer, i, data, size) || size == 0) {
                ++notQuick;
                continue;
            }
            const std::size_t need = headerBytes + size;
            if (need <= room) {
                const JackMidiRecordHeader header = jackMidiRecordHeader(static_cast<std::uint32_t>(slot), size);
                if (size == 3 && room >= sizeof(std::uint64_t) && std::endian::native == std::endian::little) {
                    // The common record in one store rather than three: the
                    // spare eighth byte lands in free space this writer owns
                    // and is not published.
                    std::uint16_t firstTwo;
                    std::memcpy(&firstTwo, data, sizeof firstTwo);
                    const std::uint64_t record =
                        header | std::uint64_t(firstTwo) << 32 | std::uint64_t(data[2]) << 48;
                    std::memcpy(at + pending, &record, sizeof record);
                } else {
                    std::memcpy(at + pending, &header, headerBytes);
                    copyJackMidiBytes(at + pending + headerBytes, data, size);
                }
                pending += need;
                room -= need;
                continue;
            }
            ++notQuick;
            writer.commit(pending);
            pending = 0;
            if (writer.put(static_cast<std::uint32_t>(slot), data, size))
                ++counts.received;
            else
                ++counts.droppedIn;
            at = writer.run(room);
        }
        counts.received += n - notQuick;
    }
    writer.commit(pending);
    if (counts.received > 0)
        writer.finish();

    // Outgoing: the same, reading.
    for (void* buffer : outputs)
        if (buffer != nullptr)
            api.clear(buffer);
    JackMidiRingReader reader(outgoing);
    const char* from = reader.run(room);
    std::size_t taken = 0;
    for (;;) {
        JackMidiRecordHeader header;
        bool inRun = room - taken >= headerBytes;
        if (inRun) {
            std::memcpy(&header, from + taken, headerBytes);
            inRun = room - taken >= headerBytes + jackMidiRecordSize(header);
        }
        if (!inRun) {
            reader.commit(taken);
            taken = 0;
            if (!reader.next(header))
                break;
        }
        const std::uint32_t slot = jackMidiRecordSlot(header);
        const std::size_t size = jackMidiRecordSize(header);
        void* buffer = slot < outputs.size() ? outputs[slot] : nullptr;
        std::uint8_t* target = buffer != nullptr ? api.reserve(buffer, 0, size) : nullptr;
        if (buffer != nullptr && target == nullptr) {
            // A buffer that holds nothing yet this cycle will never hold it.
            if (api.eventCount(buffer) > 0)
                break;  // this cycle's buffer is full: the rest waits for the next
            ++counts.droppedOut;
        }
        // A record whose port went away after it was queued is skipped.
        ++counts.sent;
        if (inRun) {
            if (target != nullptr)
                copyJackMidiBytes(target, from + taken + headerBytes, size);
            taken += headerBytes + size;
        } else {
            if (target != nullptr)
                reader.take(header, target);
            else
                reader.skip(header);
            from = reader.run(room);
        }
    }
    reader.commit(taken);
    if (counts.sent > 0)
        reader.finish();
    return counts;
}

}  // namespace platform::midi
