#pragma once
// A versioned list of library rigs: the payload of an exported library.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "Platform/JsonForward.h"

#include <cstdint>
#include <vector>

namespace fuzzmoor {

struct RigArchive {
    std::int64_t version{};
    std::vector<RigEntry> rigs;

    platform::JsonValue toJson() const;
    /// "version" and "rigs" are required; any version is kept as read.
    /// Throws platform::JsonError naming the member's path.
    static RigArchive fromJson(const platform::JsonReader& reader);

    friend bool operator==(const RigArchive&, const RigArchive&) = default;
};

}  // namespace fuzzmoor
