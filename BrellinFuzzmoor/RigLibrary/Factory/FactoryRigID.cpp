/*
 * Hashes a key bare and again with the suffix, then packs both results into one identifier.
 */
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigID.h"

#include <string>

namespace fuzzmoor {

platform::Uuid factoryRigID(std::string_view key) {
    std::string suffixed(key);
    suffixed += factoryRigIDSuffix;
    const std::uint64_t halves[2] = {fnv1a64(key), fnv1a64(suffixed)};
    platform::Uuid::Bytes bytes{};
    // Byte 0 takes the first hash's top eight bits, byte 15 the second's lowest.
    for (std::size_t half = 0; half < 2; ++half)
        for (std::size_t b = 0; b < 8; ++b)
            bytes[half * 8 + b] = static_cast<std::uint8_t>(halves[half] >> (56 - 8 * b));
    return platform::Uuid(bytes);
}

}  // namespace fuzzmoor
