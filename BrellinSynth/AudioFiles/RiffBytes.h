#pragma once
// What our RIFF-family writers and reader share: little-endian fields, 64-bit
// size arithmetic that saturates instead of wrapping, and whole writes and
// reads on a POSIX descriptor that ride out interruptions and short transfers.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>
#include <unistd.h>

namespace brellin::riff {

static_assert(std::endian::native == std::endian::little,
              "float samples go to disk as stored, which needs a little-endian host");

inline void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void put64(std::uint8_t* at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void putTag(std::uint8_t* at, const char (&tag)[5]) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(tag[i]);
}

inline std::uint16_t get16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t get32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

inline bool tagIs(const std::uint8_t* at, const char (&tag)[5]) {
    return at[0] == static_cast<std::uint8_t>(tag[0]) && at[1] == static_cast<std::uint8_t>(tag[1]) &&
           at[2] == static_cast<std::uint8_t>(tag[2]) && at[3] == static_cast<std::uint8_t>(tag[3]);
}

inline std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

inline std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product))
        return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min()
                                  : std::numeric_limits<std::int64_t>::max();
    return product;
}

/// `value` rounded to the nearest integer, halves away from zero, for
/// |value| up to 2^24 (every float there has an exact fraction part). The
/// library round() is a call per sample on baseline x86-64; this stays inline.
inline std::int32_t roundHalfAway(float value) {
    const auto whole = static_cast<std::int32_t>(value);  // toward zero
    const float fraction = value - static_cast<float>(whole);
    return whole + (fraction >= 0.5f) - (fraction <= -0.5f);
}

/// Stores the low three bytes of `value`, least significant first, by way of
/// a four-byte store: `at` needs one byte of room past the sample.
inline void put24Wide(std::uint8_t* at, std::int32_t value) {
    const auto word = static_cast<std::uint32_t>(value);
    std::memcpy(at, &word, 4);
}

/// The sign-extended 24-bit value at `at`, by way of a four-byte load: `at`
/// needs one readable byte past the sample.
inline std::int32_t get24Wide(const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, 4);
    return static_cast<std::int32_t>(word << 8) >> 8;
}

/// The rate as the 32-bit header field holds it, rounded half away from zero;
/// -1 when it does not round into 0 ... 4294967295 (NaN included).
inline std::int64_t roundedSampleRate(double sampleRate) {
    const double rounded = std::round(sampleRate);
    if (!(rounded >= 0.0 && rounded <= 4294967295.0)) return -1;
    return static_cast<std::int64_t>(rounded);
}

/// Writes all of `bytes`: 0, or the errno of the failure.
inline int writeAll(int fd, const void* bytes, std::size_t count) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = ::write(fd, at, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

/// Writes all of `bytes` at `offset`, leaving the file position alone.
inline int writeAllAt(int fd, const void* bytes, std::size_t count, std::int64_t offset) {
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t written = ::pwrite(fd, at, count, static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return EIO;
        at += written;
        offset += written;
        count -= static_cast<std::size_t>(written);
    }
    return 0;
}

/// Reads until `count` bytes or the end of the file: the bytes read, or -errno.
inline std::int64_t readUpTo(int fd, void* bytes, std::size_t count) {
    auto* at = static_cast<std::uint8_t*>(bytes);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, at + got, count - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -static_cast<std::int64_t>(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

inline std::string errorText(int errorNumber) {
    return std::generic_category().message(errorNumber);
}

}  // namespace brellin::riff
