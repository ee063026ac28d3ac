/*
 * Turns a role into message text and into a hash value. Both switch on the case and read the
 * payload that case carries, so the hash agrees with operator==: equal roles have the same case
 * and payload and therefore the same hash.
 */
#include "BrellinSynth/Host/EngineHostRole.h"

#include <string_view>

namespace brellin {

std::string EngineHostRole::description() const {
    switch (_kind) {
        case Kind::nrtRender:
            return "nrtRender(slot: " + std::to_string(_number) + ")";
        case Kind::rtOutput:
            return "rtOutput(deviceID: " + std::to_string(deviceID()) + ")";
        case Kind::auxiliary:
            return "auxiliary(name: \"" + _text + "\")";
        case Kind::custom:
            return "custom(\"" + _text + "\")";
    }
    // Reached only if `_kind` holds none of the enumerators.
    return {};
}

}  // namespace brellin

std::size_t std::hash<brellin::EngineHostRole>::operator()(const brellin::EngineHostRole& role) const noexcept {
    using Kind = brellin::EngineHostRole::Kind;
    std::size_t seed = std::hash<int>()(static_cast<int>(role.kind()));
    std::size_t payload = 0;
    switch (role.kind()) {
        case Kind::nrtRender:
            payload = std::hash<std::int64_t>()(role.slot());
            break;
        case Kind::rtOutput:
            payload = std::hash<std::uint32_t>()(role.deviceID());
            break;
        case Kind::auxiliary:
        case Kind::custom:
            // Hashes the characters without copying the string; auxiliary and custom share this
            // branch and differ only by the seed.
            payload = std::hash<std::string_view>()(role.text());
            break;
    }
    // The usual combination step: a payload equal across cases still hashes
    // apart by the case fed first.
    seed ^= payload + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}
