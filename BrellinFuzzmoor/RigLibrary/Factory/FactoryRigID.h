#pragma once
// The identifier of a starter rig, made from its key alone, so that it is the
// same on every machine and in every build: installed entries, and the views
// that recognise starter rigs, rely on it.
#include "Platform/Uuid.h"

#include <cstdint>
#include <string_view>

namespace fuzzmoor {

inline constexpr std::uint64_t fnv1a64OffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t fnv1a64Prime = 0x100000001b3ULL;

/// The 64-bit FNV-1a hash of `text`'s bytes: from the basis, each byte XORed
/// in, then a multiplication by the prime modulo 2^64.
constexpr std::uint64_t fnv1a64(std::string_view text, std::uint64_t offsetBasis = fnv1a64OffsetBasis,
                                std::uint64_t prime = fnv1a64Prime) {
    std::uint64_t hash = offsetBasis;
    for (const char c : text) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= prime;
    }
    return hash;
}

/// Appended to the key for the identifier's second half: U+0001 and "rigs".
/// Every installed starter rig carries an identifier made with it, so it must
/// never change.
inline constexpr std::string_view factoryRigIDSuffix{"\x01rigs", 5};

/// The hash of the key, then the hash of the key and the suffix, each
/// big-endian: sixteen bytes used as they are, no version or variant bits set.
platform::Uuid factoryRigID(std::string_view key);

}  // namespace fuzzmoor
