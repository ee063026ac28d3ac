#pragma once
// An OSC 1.0 message and its wire codec: the encoder, the decoder of one
// message, of a bundle (nested bundles flattened, depth first) and of a whole
// received packet. Pure computation on values and bytes: no state, no locks.
// Every field on the wire starts at a multiple of 4 bytes from the start of
// its message; texts end in 1 to 4 zero bytes, blobs in 0 to 3.
#include "BrellinSynth/Osc/OSCArgument.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace brellin {

struct OSCMessage {
    /// "/" first on the wire; the encoder does not check it, the decoder does.
    std::string address;
    std::vector<OSCArgument> arguments;

    /// The argument at `position`; null when it is negative or past the end.
    const OSCArgument* argument(std::int64_t position) const noexcept;

    /// The wire bytes. Texts are written as given: a zero byte inside one
    /// ends it for the reader. A blob must fit a 32-bit size.
    std::vector<std::uint8_t> encode() const;
    /// Appends the wire bytes to `into`; a buffer with room for them is not
    /// reallocated.
    void encode(std::vector<std::uint8_t>& into) const;
    /// How many bytes encode() gives.
    std::size_t encodedSize() const noexcept;

    /// One message from exactly these bytes. An address must begin with "/";
    /// a message without a tag string has no arguments; bytes after the last
    /// argument are ignored. Throws OSCDecodeError.
    static OSCMessage decode(std::span<const std::uint8_t> bytes);
    /// The messages of a bundle whose "#bundle" prefix the caller has seen,
    /// nested bundles flattened in the order met. `depth` counts the bundles
    /// around this one (callers start at 0): bundles nest at most 7 levels
    /// below the outermost, and a deeper one fails with invalidBundle. Any
    /// failing element fails the whole bundle. Throws OSCDecodeError.
    static std::vector<OSCMessage> decodeBundle(std::span<const std::uint8_t> bytes, int depth);
    /// Whether a packet is a bundle: its first 8 bytes are "#bundle" and a zero.
    static bool isBundle(std::span<const std::uint8_t> bytes) noexcept;
    /// The messages of one received packet, a bundle or a single message.
    /// Throws OSCDecodeError (an empty packet is insufficientData).
    static std::vector<OSCMessage> decodePacket(std::span<const std::uint8_t> bytes);

    /// Addresses equal as Unicode text (canonically equivalent), then the
    /// arguments element by element.
    friend bool operator==(const OSCMessage& a, const OSCMessage& b);
};

/// "/a [int32(1), nil]": for logs and test failures.
std::ostream& operator<<(std::ostream& out, const OSCMessage& message);

}  // namespace brellin
