/*
 * Makes, reads, prints and hashes 128-bit identifiers held as sixteen bytes in the order they are
 * written. Parsing and printing put the dashes at the same places, so printed text parses back to
 * the same value. Random identifiers come from one process-wide generator guarded by a mutex.
 */
#include "Platform/Uuid.h"

#include <mutex>
#include <random>

namespace platform {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool isDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Uuid Uuid::random() {
    // Seeded once from the system's entropy source; identifiers only need to be
    // unique, not secret.
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seq{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seq);
    }()};
    Bytes bytes;
    {
        // Held for both draws, since the generator's state is shared by all threads.
        std::lock_guard lock(mutex);
        const std::uint64_t hi = generator();
        const std::uint64_t lo = generator();
        for (int i = 0; i < 8; ++i) {
            // Highest byte first: i = 0 shifts by 56 and i = 7 by 0.
            bytes[i] = static_cast<std::uint8_t>(hi >> (56 - 8 * i));
            bytes[8 + i] = static_cast<std::uint8_t>(lo >> (56 - 8 * i));
        }
    }
    // Forces the high four bits to version 4, so 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Forces the top two bits to binary 10, so 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Bytes bytes{};
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Every group has an even number of digits, so a pair never spans a dash and i + 1 is at
        // most 35.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        // Dashes go before these bytes, which puts them at text positions 8, 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[_bytes[i] >> 4];
        out += digits[_bytes[i] & 0x0F];
    }
    return out;
}

bool Uuid::isNil() const {
    for (auto b : _bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace platform

std::size_t std::hash<platform::Uuid>::operator()(const platform::Uuid& u) const noexcept {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (auto b : u.bytes()) {
        // Mixing in each byte before the multiply makes the result depend on byte order.
        h ^= b;
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}
