/*
 * Cuts a MIDI byte stream into packet words one byte at a time. convert feeds push while the
 * output has room for the worst single byte, and push keeps the unfinished message or SysEx chunk
 * in members, so the input may break anywhere between two calls. A caller goes on from bytesRead,
 * on the same object and in stream order.
 */
#include "Platform/Midi/MidiBytesToWords.h"

#include "Platform/Midi/MidiWords.h"

namespace platform::midi {

MidiBytesToWords::Progress MidiBytesToWords::convert(std::span<const std::uint8_t> bytes,
                                                     std::span<std::uint32_t> out) noexcept {
    Progress progress;
    // The worst byte is a one-byte status such as F6 inside a SysEx with data waiting: two words
    // close the SysEx and one carries the F6. push checks no room itself and relies on this test.
    while (progress.bytesRead < bytes.size() && out.size() - progress.wordsWritten >= maxWordsPerByte) {
        push(bytes[progress.bytesRead], out.data(), progress.wordsWritten);
        ++progress.bytesRead;
    }
    return progress;
}

void MidiBytesToWords::reset() noexcept { *this = MidiBytesToWords{}; }

void MidiBytesToWords::push(std::uint8_t byte, std::uint32_t* out, std::size_t& written) noexcept {
    // Taken before any state is touched, so 90 3C F8 40 gives 10F80000 and then 20903C40.
    if (byte >= 0xF8) {
        out[written++] = messageWord(byte, 0, 0);
        return;
    }
    if (_inSysEx) {
        if (byte < 0x80) {
            // A full chunk waits for the next byte: only then is it known
            // whether the packet holding it is the last.
            if (_chunkSize == _chunk.size()) {
                writeSysExPacket(_sysExStarted ? SysExPacketStatus::continues : SysExPacketStatus::start, _chunk,
                                 out + written);
                written += 2;
                _sysExStarted = true;
                _chunkSize = 0;
            }
            _chunk[_chunkSize++] = byte;
            return;
        }
        endSysEx(out, written);
        if (byte == 0xF7) return;
    }
    if (byte == 0xF0) {
        _inSysEx = true;
        _sysExStarted = false;
        _chunkSize = 0;
        _status = 0;
        return;
    }
    if (byte >= 0x80) {
        const std::size_t length = messageLength(byte);
        // A stray F7 has no length; like every system status it ends running status.
        _status = length == 0 ? 0 : byte;
        _needed = static_cast<std::uint8_t>(length == 0 ? 0 : length - 1);
        _have = 0;
        if (length == 1) {
            out[written++] = messageWord(byte, 0, 0);
            _status = 0;
        }
        return;
    }
    if (_status == 0) return;
    // A status other than 0 needs one or two data bytes here, as one-byte messages clear it at
    // once, so _have stays inside _data.
    _data[_have++] = byte;
    if (_have < _needed) return;
    out[written++] = messageWord(_status, _data[0], _needed == 2 ? _data[1] : 0);
    _have = 0;
    if (_status >= 0xF0) _status = 0;
}

void MidiBytesToWords::endSysEx(std::uint32_t* out, std::size_t& written) noexcept {
    // Zero only for a SysEx without data: a full chunk leaves only when another byte takes its
    // place, so a started SysEx still has bytes for its end packet.
    if (_chunkSize > 0) {
        writeSysExPacket(_sysExStarted ? SysExPacketStatus::end : SysExPacketStatus::complete,
                         std::span<const std::uint8_t>(_chunk.data(), _chunkSize), out + written);
        written += 2;
    }
    _inSysEx = false;
    _sysExStarted = false;
    _chunkSize = 0;
}

}  // namespace platform::midi
