/*
 * Encodes messages to big-endian bytes padded to multiples of four, and decodes such bytes back.
 * Encoding measures the message first, grows the buffer once with zeros and lets a Writer walk
 * over it, so the size calculation and the writing must agree for every kind of argument. Decoding
 * runs a bounds-checked Reader over one message: address, tag string, then the data each tag calls
 * for. A whole packet is either such a message or a bundle, and a bundle is walked twice, once to
 * count its messages and once to decode them.
 */
#include "BrellinSynth/Osc/OSCMessage.h"

#include "BrellinSynth/Osc/OSCDecodeError.h"
#include "Platform/Precondition.h"
#include "Platform/UnicodeText.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <ostream>
#include <string_view>

namespace brellin {
namespace {

// The 8 prefix bytes and the 8-byte time tag after them; the time tag is skipped unread.
constexpr std::size_t bundleHeaderSize = 16;
// The outermost bundle has depth 0, so depths 0 to 7 pass. The limit also bounds the recursion of
// countMessages() and appendBundle(), whatever a packet contains.
constexpr int deepestBundle = 7;
constexpr char bundlePrefix[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

/// A text of `length` bytes with its one to four zero bytes.
constexpr std::size_t textSize(std::size_t length) { return (length + 4) & ~std::size_t{3}; }
// The outer mask turns a padding of 4 into 0: size 5 gives 4 - 1 = 3, size 8 gives 4 - 0 = 4 and
// so 0.
constexpr std::size_t blobPadding(std::size_t size) { return (4 - (size & 3)) & 3; }

// The bytes an argument takes after the tag string. This must match what encode() writes for the
// same kind, because the buffer is sized from it and Writer checks no bounds.
std::size_t dataSize(const OSCArgument& argument) {
    switch (argument.kind()) {
    case OSCArgument::Kind::int32:
    case OSCArgument::Kind::float32: return 4;
    case OSCArgument::Kind::string: return textSize(argument.as<OSCArgument::String>()->value.size());
    case OSCArgument::Kind::blob: {
        const std::size_t size = argument.as<OSCArgument::Blob>()->bytes.size();
        // Size field, bytes, padding: a blob of 5 bytes takes 4 + 5 + 3 = 12.
        return 4 + size + blobPadding(size);
    }
    case OSCArgument::Kind::timetag: return 8;
    case OSCArgument::Kind::bool_:
    case OSCArgument::Kind::nil:
    case OSCArgument::Kind::impulse: break;
    }
    return 0;
}

/// Writes into zeroed room, so padding needs no writing.
class Writer {
public:
    explicit Writer(std::uint8_t* at) : _at(at) {}
    // Shifting gives big-endian order on any host: 0x01020304 is written as 01 02 03 04.
    void u32(std::uint32_t value) {
        _at[0] = static_cast<std::uint8_t>(value >> 24);
        _at[1] = static_cast<std::uint8_t>(value >> 16);
        _at[2] = static_cast<std::uint8_t>(value >> 8);
        _at[3] = static_cast<std::uint8_t>(value);
        _at += 4;
    }
    // Copies the characters alone; the step over textSize() leaves at least one zero byte behind
    // them as the terminator.
    void text(std::string_view text) {
        std::memcpy(_at, text.data(), text.size());
        _at += textSize(text.size());
    }
    void bytes(const std::vector<std::uint8_t>& bytes) {
        // An empty vector may have a null data(), which memcpy must not be given even for a length
        // of 0.
        if (!bytes.empty()) std::memcpy(_at, bytes.data(), bytes.size());
        _at += bytes.size() + blobPadding(bytes.size());
    }
    std::uint8_t* position() const { return _at; }
    void skip(std::size_t count) { _at += count; }

private:
    std::uint8_t* _at;
};

/// Reads one message's bytes; offsets count from the start of the message.
/// After a text or a blob the offset may stand past the end (its padding is
/// skipped unseen), and every read checks for that.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : _data(bytes.data()), _size(bytes.size()) {}

    bool atEnd() const { return _offset >= _size; }
    // Checks nothing itself: call it only when atEnd() is false.
    std::uint8_t peek() const { return _data[_offset]; }
    // The test comes before the subtraction because an offset past the end would make the unsigned
    // difference wrap to a huge count.
    std::size_t remaining() const { return _offset < _size ? _size - _offset : 0; }

    std::uint32_t u32() {
        if (remaining() < 4) throw OSCDecodeError::insufficientData();
        const std::uint8_t* p = _data + _offset;
        _offset += 4;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
    }

    // The view points into the received bytes, so it must be copied before they go away or the
    // buffer is reused.
    std::string_view text() {
        if (atEnd()) throw OSCDecodeError::insufficientData();
        const std::uint8_t* start = _data + _offset;
        const std::uint8_t* end = _data + _size;
        // One pass finds the zero byte and whether anything outside ASCII
        // came before it; only such a text needs the full UTF-8 check.
        const std::uint8_t* at = start;
        // Collects the bits of every byte by OR, so its top bit is set as soon as one byte lies
        // outside ASCII.
        std::uint8_t seen = 0;
        while (at < end && *at != 0) seen |= *at++;
        // A text that runs to the end without a zero byte is refused, even if all its characters
        // are there.
        if (at == end) throw OSCDecodeError::insufficientData();
        const std::string_view text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at - start));
        if ((seen & 0x80) != 0 && !platform::isValidUtf8(text)) throw OSCDecodeError::invalidString();
        // Steps past the zero byte to the next multiple of 4, counted from the start of the
        // message: a zero at offset 3 gives 4, a zero at offset 4 gives 8.
        _offset = (static_cast<std::size_t>(at - _data) + 4) & ~std::size_t{3};
        return text;
    }

    std::vector<std::uint8_t> blob() {
        // Read as signed, so a size field of 0x80000000 or more becomes negative and is refused
        // below. The comparison uses what remains after the size field itself, and it comes before
        // the allocation.
        const auto size = static_cast<std::int32_t>(u32());
        if (size < 0 || static_cast<std::size_t>(size) > remaining()) throw OSCDecodeError::insufficientData();
        const std::uint8_t* start = _data + _offset;
        const auto length = static_cast<std::size_t>(size);
        // Only the blob's own bytes were checked, so a last blob that lacks its padding is still
        // accepted.
        _offset += length + blobPadding(length);
        return std::vector<std::uint8_t>(start, start + length);
    }

private:
    const std::uint8_t* _data;
    std::size_t _size;
    std::size_t _offset = 0;
};

/// The code point starting at `at` of valid UTF-8.
char32_t codePointAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (lead < 0x80) return lead;
    const int continuation = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t value = lead & (0x3F >> continuation);
    for (int i = 1; i <= continuation; ++i) value = value << 6 | (static_cast<std::uint8_t>(text[at + i]) & 0x3F);
    return value;
}

// The caller must have made sure that four bytes follow `at`.
std::int32_t readInt32(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::uint8_t* p = bytes.data() + at;
    return static_cast<std::int32_t>(std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                     std::uint32_t{p[2]} << 8 | p[3]);
}

/// How many messages a bundle holds, to size the result once. It never
/// fails: where the bundle is broken it stops, and the decoding proper
/// reports the fault in its own order.
std::size_t countMessages(std::span<const std::uint8_t> bytes, int depth) {
    if (depth > deepestBundle || bytes.size() < bundleHeaderSize) return 0;
    std::size_t count = 0;
    // Every accepted element fits, so the offset never passes the end and the subtraction cannot
    // wrap. Even an element of size 0 moves the offset by 4, so the loop ends; 1 to 3 leftover
    // bytes are ignored.
    for (std::size_t offset = bundleHeaderSize; bytes.size() - offset >= 4;) {
        const std::int32_t size = readInt32(bytes, offset);
        if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - offset - 4) break;
        const auto element = bytes.subspan(offset + 4, static_cast<std::size_t>(size));
        // An element that is not a bundle counts as one message even if it will not decode; the
        // count is only a reservation.
        count += OSCMessage::isBundle(element) ? countMessages(element, depth + 1) : 1;
        offset += 4 + element.size();
    }
    return count;
}

// Walks the same way as countMessages() but throws where that one stops. Messages decoded before a
// fault are already in `into`, so the caller must discard it on an exception, as decodeBundle()
// does by keeping it local.
void appendBundle(std::span<const std::uint8_t> bytes, int depth, std::vector<OSCMessage>& into) {
    if (depth > deepestBundle || bytes.size() < bundleHeaderSize) throw OSCDecodeError::invalidBundle();
    for (std::size_t offset = bundleHeaderSize; bytes.size() - offset >= 4;) {
        const std::int32_t size = readInt32(bytes, offset);
        if (size < 0 || static_cast<std::size_t>(size) > bytes.size() - offset - 4) throw OSCDecodeError::invalidBundle();
        // The element is decoded in place: its offsets count from its own start.
        const auto element = bytes.subspan(offset + 4, static_cast<std::size_t>(size));
        if (OSCMessage::isBundle(element)) {
            if (depth + 1 > deepestBundle) throw OSCDecodeError::invalidBundle();
            appendBundle(element, depth + 1, into);
        } else {
            // A fault inside the element keeps its own kind: an element of size 0 fails with
            // insufficientData, not invalidBundle.
            into.push_back(OSCMessage::decode(element));
        }
        offset += 4 + element.size();
    }
}

}  // namespace

const OSCArgument* OSCMessage::argument(std::int64_t position) const noexcept {
    if (position < 0 || static_cast<std::uint64_t>(position) >= arguments.size()) return nullptr;
    return &arguments[static_cast<std::size_t>(position)];
}

std::size_t OSCMessage::encodedSize() const noexcept {
    // The 1 is the comma before the tags. "/a" with an int32 and a nil takes 4 for the address, 4
    // for the three tag characters and their zero, and 4 for the number: 12 in all.
    std::size_t size = textSize(address.size()) + textSize(1 + arguments.size());
    for (const OSCArgument& argument : arguments) size += dataSize(argument);
    return size;
}

std::vector<std::uint8_t> OSCMessage::encode() const {
    std::vector<std::uint8_t> bytes;
    encode(bytes);
    return bytes;
}

void OSCMessage::encode(std::vector<std::uint8_t>& into) const {
    const std::size_t start = into.size();
    // resize() fills the new bytes with zeros, which Writer relies on for terminators and padding.
    // Bytes already in `into` stay as they are.
    into.resize(start + encodedSize());
    Writer out(into.data() + start);
    out.text(address);
    // The tags are written through a pointer of their own, one byte each, and `out` then skips the
    // whole padded tag string to reach the data.
    std::uint8_t* tags = out.position();
    *tags++ = ',';
    for (const OSCArgument& argument : arguments) *tags++ = static_cast<std::uint8_t>(argument.typeTag());
    out.skip(textSize(1 + arguments.size()));
    for (const OSCArgument& argument : arguments) {
        switch (argument.kind()) {
        case OSCArgument::Kind::int32:
            out.u32(static_cast<std::uint32_t>(argument.as<OSCArgument::Int32>()->value));
            break;
        case OSCArgument::Kind::float32:
            out.u32(std::bit_cast<std::uint32_t>(argument.as<OSCArgument::Float32>()->value));
            break;
        case OSCArgument::Kind::string: out.text(argument.as<OSCArgument::String>()->value); break;
        case OSCArgument::Kind::blob: {
            const auto& bytes = argument.as<OSCArgument::Blob>()->bytes;
            // A larger size would set the sign bit of the size field, and Reader::blob() would
            // refuse it as negative.
            platform::precondition(bytes.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()),
                                   "an OSC blob must fit a 32-bit size");
            out.u32(static_cast<std::uint32_t>(bytes.size()));
            out.bytes(bytes);
            break;
        }
        case OSCArgument::Kind::timetag: {
            const auto* tag = argument.as<OSCArgument::Timetag>();
            out.u32(tag->high);
            out.u32(tag->low);
            break;
        }
        // The tag alone carries these values, so no data follows; dataSize() counts 0 for them.
        case OSCArgument::Kind::bool_:
        case OSCArgument::Kind::nil:
        case OSCArgument::Kind::impulse: break;
        }
    }
}

// Texts and blobs are copied out, so the message does not depend on `bytes` afterwards.
OSCMessage OSCMessage::decode(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    const std::string_view address = in.text();
    if (address.empty() || address.front() != '/') throw OSCDecodeError::invalidString();
    OSCMessage message{std::string(address), {}};
    if (in.atEnd() || in.peek() != ',') return message;
    const std::string_view tags = in.text();
    // The view includes the comma that peek() saw, so it holds at least one character and the
    // subtraction cannot wrap.
    message.arguments.reserve(tags.size() - 1);
    for (std::size_t i = 1; i < tags.size(); ++i) {
        switch (tags[i]) {
        case 'i': message.arguments.emplace_back(OSCArgument::Int32{static_cast<std::int32_t>(in.u32())}); break;
        case 'f': message.arguments.emplace_back(OSCArgument::Float32{std::bit_cast<float>(in.u32())}); break;
        case 's': message.arguments.emplace_back(OSCArgument::String{std::string(in.text())}); break;
        case 'b': message.arguments.emplace_back(OSCArgument::Blob{in.blob()}); break;
        case 'T': message.arguments.emplace_back(OSCArgument::Bool{true}); break;
        case 'F': message.arguments.emplace_back(OSCArgument::Bool{false}); break;
        case 'N': message.arguments.emplace_back(OSCArgument::Nil{}); break;
        case 'I': message.arguments.emplace_back(OSCArgument::Impulse{}); break;
        case 't': {
            // The high word comes first on the wire, so it is read in a statement of its own
            // before the low one.
            const std::uint32_t high = in.u32();
            message.arguments.emplace_back(OSCArgument::Timetag{high, in.u32()});
            break;
        }
        // The length of an unknown tag's data is not known, so nothing after it could be located
        // and the whole message fails. The error takes the full code point, not just the first
        // byte of a longer character.
        default: throw OSCDecodeError::unknownTypeTag(codePointAt(tags, i));
        }
    }
    return message;
}

std::vector<OSCMessage> OSCMessage::decodeBundle(std::span<const std::uint8_t> bytes, int depth) {
    std::vector<OSCMessage> messages;
    // The counting pass lets the vector allocate once instead of moving messages as it grows.
    messages.reserve(countMessages(bytes, depth));
    appendBundle(bytes, depth, messages);
    return messages;
}

bool OSCMessage::isBundle(std::span<const std::uint8_t> bytes) noexcept {
    // The length test keeps memcmp inside the packet. A packet of 8 to 15 bytes with the prefix
    // still counts as a bundle, and decoding then refuses it with invalidBundle.
    return bytes.size() >= sizeof bundlePrefix && std::memcmp(bytes.data(), bundlePrefix, sizeof bundlePrefix) == 0;
}

std::vector<OSCMessage> OSCMessage::decodePacket(std::span<const std::uint8_t> bytes) {
    // A bundle may give no messages at all, for example when it is only the 16-byte header; the
    // other path gives exactly one or throws.
    if (isBundle(bytes)) return decodeBundle(bytes, 0);
    std::vector<OSCMessage> messages;
    messages.push_back(decode(bytes));
    return messages;
}

bool operator==(const OSCMessage& a, const OSCMessage& b) {
    // Addresses that differ in bytes can be equal here, so equal messages need not encode to the
    // same bytes.
    return platform::canonicallyEqual(a.address, b.address) && a.arguments == b.arguments;
}

std::ostream& operator<<(std::ostream& out, const OSCMessage& message) {
    out << message.address << " [";
    for (std::size_t i = 0; i < message.arguments.size(); ++i) out << (i == 0 ? "" : ", ") << message.arguments[i];
    return out << "]";
}

}  // namespace brellin
