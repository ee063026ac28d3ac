/*
 * Decodes a binary set of paired impulse responses, each pair tied to a position, from memory or
 * from a file. The layout is a header, one 24-byte record per position, then 16-bit samples, all
 * little-endian. The header check settles the exact total length first, and the decoding loop
 * relies on that for every index it computes. Loading from a path runs this check on the header
 * alone, then reads the whole file and parses it, which checks again. Errors start without a path
 * and get one on their way out of the load.
 */
#include "BrellinSynth/AudioFiles/HRIRFile.h"

#include "Platform/OutsideFile.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace brellin {

namespace {

// Assembles the value byte by byte, so neither alignment nor the machine's byte order matters. The
// caller must have made sure that four bytes exist at `at`.
std::uint32_t u32At(std::span<const std::byte> d, std::size_t at) {
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8 |
           static_cast<std::uint32_t>(d[at + 2]) << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24;
}

// The low word comes first; the 64 bits are then reinterpreted as a double, not converted.
double f64At(std::span<const std::byte> d, std::size_t at) {
    const std::uint64_t bits = static_cast<std::uint64_t>(u32At(d, at)) | static_cast<std::uint64_t>(u32At(d, at + 4)) << 32;
    return std::bit_cast<double>(bits);
}

float sampleAt(std::span<const std::byte> d, std::size_t at) {
    // The cast to a signed type gives the upper half its negative meaning: 0x8000 becomes -32768.
    const auto bits = static_cast<std::uint16_t>(static_cast<unsigned>(d[at]) | static_cast<unsigned>(d[at + 1]) << 8);
    // Maps to [-1, 1): -32768 gives exactly -1 and 32767 gives just under 1. Every 16-bit value
    // fits a float without rounding.
    return static_cast<float>(static_cast<std::int16_t>(bits)) * (1.0f / 32768.0f);
}

struct Header {
    std::uint32_t sampleRate;
    std::uint32_t irLength;
    std::uint32_t positionCount;
    std::uint64_t expectedBytes;
};

/// The header's rules in their order, on a length `actualBytes` of which
/// `head` holds the first bytes (at least 24 when the length allows).
Header checkedHeader(std::span<const std::byte> head, std::uint64_t actualBytes) {
    // A file cut between its length and its read counts by what was read.
    if (head.size() < HRIRFile::headerBytes) actualBytes = std::min<std::uint64_t>(actualBytes, head.size());
    // Has to come before any indexing into `head`; an empty input ends here with an actual length
    // of 0.
    if (actualBytes < HRIRFile::headerBytes) throw HRIRFile::LoadError::truncated(HRIRFile::headerBytes, actualBytes);
    if (head[0] != std::byte{'B'} || head[1] != std::byte{'R'} || head[2] != std::byte{'H'} || head[3] != std::byte{'R'})
        throw HRIRFile::LoadError::invalidMagic();
    if (const std::uint32_t version = u32At(head, 4); version != 1)
        throw HRIRFile::LoadError::unsupportedVersion(version);
    Header h{u32At(head, 8), u32At(head, 12), u32At(head, 16), 0};
    // These limits also keep the later conversions to int in range.
    if (h.sampleRate < 8000 || h.sampleRate > 384000) throw HRIRFile::LoadError::invalidSampleRate(h.sampleRate);
    if (h.irLength < 1 || h.irLength > 65536) throw HRIRFile::LoadError::invalidIRLength(h.irLength);
    if (h.positionCount < 1 || h.positionCount > 65536)
        throw HRIRFile::LoadError::invalidPositionCount(h.positionCount);
    // At most 24 + 65536 (24 + 4 65536) bytes: far inside 64 bits.
    h.expectedBytes = HRIRFile::headerBytes + std::uint64_t{h.positionCount} * (24 + 4 * std::uint64_t{h.irLength});
    // Demands an exact match, so a file with extra bytes is refused as well, under the same kind.
    // Two positions of 128 samples need 24 + 2 * (24 + 512) = 1096 bytes.
    if (actualBytes != h.expectedBytes) throw HRIRFile::LoadError::truncated(h.expectedBytes, actualBytes);
    return h;
}

std::string quoted(const std::filesystem::path& path) { return "\u201c" + path.string() + "\u201d"; }

/// "The HRIR file “<path>”" or "The HRIR data".
std::string subject(const std::filesystem::path& path) {
    // An empty path means the data was parsed from memory.
    return path.empty() ? std::string("The HRIR data") : "The HRIR file " + quoted(path);
}

}  // namespace

// The base class is initialised before the members, so the lambda reads `path` and `text` while
// they are still intact; they are moved from only afterwards.
HRIRFile::LoadError::LoadError(Kind kind, std::filesystem::path path, std::error_code error, std::string text,
                               std::uint32_t value, std::uint64_t expected, std::uint64_t actual)
    : std::runtime_error([&] {
          const std::string who = subject(path);
          switch (kind) {
          case Kind::ioError:
              return who + " could not be read: " + text + ".";
          case Kind::unsupportedVersion:
              return who + " has version " + std::to_string(value) + "; only version 1 can be read.";
          case Kind::malformedHeader:
              return who + " is damaged: " + text + ".";
          case Kind::truncated:
              return who + " is " + std::to_string(actual) + " bytes long where its header calls for " +
                     std::to_string(expected) + ".";
          case Kind::invalidPositionCount:
              return who + " declares " + std::to_string(value) + " positions; 1 to 65536 are allowed.";
          case Kind::invalidIRLength:
              return who + " declares responses of " + std::to_string(value) +
                     " samples; 1 to 65536 are allowed.";
          case Kind::invalidSampleRate:
              return who + " declares a sample rate of " + std::to_string(value) +
                     " Hz; 8000 to 384000 Hz are allowed.";
          // Leaves the switch for the return below it, which serves this kind.
          case Kind::invalidMagic:
              break;
          }
          return who + " is no HRIR set: it does not begin with \u201cBRHR\u201d.";
      }()),
      _kind(kind),
      _path(std::move(path)),
      _error(error),
      _text(std::move(text)),
      _value(value),
      _expected(expected),
      _actual(actual) {}

// Like the factories after it, fills in the payload of its own kind and leaves the other fields
// empty or zero.
HRIRFile::LoadError HRIRFile::LoadError::ioError(std::error_code error, std::string text, std::filesystem::path path) {
    return LoadError(Kind::ioError, std::move(path), error, std::move(text), 0, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::unsupportedVersion(std::uint32_t version, std::filesystem::path path) {
    return LoadError(Kind::unsupportedVersion, std::move(path), {}, {}, version, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::malformedHeader(std::string reason, std::filesystem::path path) {
    return LoadError(Kind::malformedHeader, std::move(path), {}, std::move(reason), 0, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::truncated(std::uint64_t expectedBytes, std::uint64_t actualBytes,
                                                   std::filesystem::path path) {
    return LoadError(Kind::truncated, std::move(path), {}, {}, 0, expectedBytes, actualBytes);
}
HRIRFile::LoadError HRIRFile::LoadError::invalidPositionCount(std::uint32_t count, std::filesystem::path path) {
    return LoadError(Kind::invalidPositionCount, std::move(path), {}, {}, count, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::invalidIRLength(std::uint32_t length, std::filesystem::path path) {
    return LoadError(Kind::invalidIRLength, std::move(path), {}, {}, length, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::invalidSampleRate(std::uint32_t rate, std::filesystem::path path) {
    return LoadError(Kind::invalidSampleRate, std::move(path), {}, {}, rate, 0, 0);
}
HRIRFile::LoadError HRIRFile::LoadError::invalidMagic(std::filesystem::path path) {
    return LoadError(Kind::invalidMagic, std::move(path), {}, {}, 0, 0, 0);
}

// Makes a new error instead of changing the path in place, because the message already built names
// its subject.
HRIRFile::LoadError HRIRFile::LoadError::naming(const std::filesystem::path& path) const {
    return LoadError(_kind, path, _error, _text, _value, _expected, _actual);
}

HRIRFile HRIRFile::parse(std::span<const std::byte> data) {
    // Once this returns, the length of `data` equals what the header calls for, so all records and
    // sample blocks lie inside it.
    const Header h = checkedHeader(data, data.size());
    const std::uint64_t length = h.irLength;
    // One position owns a block of two responses, one after the other and not interleaved.
    const std::uint64_t blockSamples = 2 * length;
    const std::uint64_t totalSamples = blockSamples * h.positionCount;
    const std::size_t samplesStart = headerBytes + 24 * std::size_t{h.positionCount};

    HRIRFile file;
    file.sampleRate = static_cast<int>(h.sampleRate);
    file.irLength = static_cast<int>(h.irLength);
    file.positions.reserve(h.positionCount);
    file.irs.reserve(h.positionCount);
    for (std::uint32_t i = 0; i < h.positionCount; ++i) {
        const std::size_t record = headerBytes + 24 * std::size_t{i};
        // The record holds two doubles, then the sample offset at byte 16; its last four bytes are
        // not read.
        const Position position{f64At(data, record), f64At(data, record + 8)};
        const std::uint64_t offset = u32At(data, record + 16);
        // The offset counts samples, not bytes, and must fall on the start of a block. With 2
        // positions of 128 samples, 0 and 256 pass, while 128 and 512 fail. Being 64 bits wide,
        // the sum cannot wrap. Positions may name the same block; each then gets its own copy.
        if (offset % blockSamples != 0 || offset + blockSamples > totalSamples)
            throw LoadError::malformedHeader("position " + std::to_string(i) + " sampleOffset " +
                                             std::to_string(offset) + " is out of range");
        std::array<std::vector<float>, 2> pair;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            std::vector<float>& ir = pair[channel];
            ir.resize(length);
            // Doubling turns samples into bytes. In the same example the samples start at 24 + 48
            // = 72, so the second response at offset 256 starts at 72 + 2 * (256 + 128) = 840 and
            // ends at 1096, the end of the data.
            const std::size_t from = samplesStart + 2 * (offset + channel * length);
            for (std::size_t j = 0; j < length; ++j) ir[j] = sampleAt(data, from + 2 * j);
        }
        file.positions.push_back(position);
        // Pushed together with its position, so the same index in both lists belongs together.
        file.irs.push_back(std::move(pair));
    }
    return file;
}

HRIRFile HRIRFile::load(const std::filesystem::path& path) {
    try {
        // The header alone first: a file of the wrong length is refused
        // before a byte more is read, however long it claims to be.
        const platform::OutsideFileHead head = platform::readOutsideFileHead(path, headerBytes);
        const Header h = checkedHeader(std::as_bytes(std::span(head.bytes)), head.size);
        // Then no more than the header allows, should the file grow meanwhile.
        const std::string bytes = platform::readOutsideFile(path, h.expectedBytes);
        // Checks the header anew on these bytes, as the file may have changed between the two
        // reads.
        return parse(std::as_bytes(std::span(bytes)));
    } catch (const platform::OutsideFileError& error) {
        // Passes the path itself, since an exception thrown in one handler does not reach the next
        // handler of the same try.
        throw LoadError::ioError(error.error(), error.detail(), path);
    } catch (const LoadError& error) {
        // The header check and the parser know no path, so it is added here.
        throw error.naming(path);
    }
}

}  // namespace brellin
