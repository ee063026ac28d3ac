#pragma once
// Turns a MIDI 1.0 byte stream, as a device or another program sends it, into
// packet words: one type-1 or type-2 word per channel or system message and
// type-3 packets for System Exclusive, framed by its F0 and F7. The stream may
// arrive in chunks of any size (the sequencer splits long SysEx); what a
// chunk leaves unfinished carries over to the next call.
//
// Pure and allocation-free: words go into caller storage, so a backend may
// convert on its real-time thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::midi {

class MidiBytesToWords {
public:
    /// No byte emits more than three words.
    static constexpr std::size_t maxWordsPerByte = 3;

    struct Progress {
        std::size_t bytesRead = 0;
        std::size_t wordsWritten = 0;
    };

    /// Reads `bytes` from the front, writing words into `out`, until the
    /// bytes run out or fewer than maxWordsPerByte words of room are left.
    ///
    /// Running status is followed. Real-time bytes become their word where
    /// they stand, even inside another message. A SysEx ends at F7 or at any
    /// other status byte; an empty one gives no words. Data bytes without a
    /// status and a stray F7 are dropped.
    Progress convert(std::span<const std::uint8_t> bytes, std::span<std::uint32_t> out) noexcept;

    /// Forgets a message in progress and the running status.
    void reset() noexcept;
    bool inSysEx() const noexcept { return _inSysEx; }

private:
    void push(std::uint8_t byte, std::uint32_t* out, std::size_t& written) noexcept;
    void endSysEx(std::uint32_t* out, std::size_t& written) noexcept;

    std::uint8_t _status = 0;  // the message being read; a channel status stays for running status
    std::uint8_t _needed = 0;  // data bytes that status takes
    std::uint8_t _have = 0;
    std::array<std::uint8_t, 2> _data{};
    bool _inSysEx = false;
    bool _sysExStarted = false;  // a start packet went out for the current SysEx
    std::uint8_t _chunkSize = 0;
    std::array<std::uint8_t, 6> _chunk{};
};

}  // namespace platform::midi
