#pragma once
// One named, dated rig of the library, as its file and the exchange document
// hold it. A plain value: every change makes a new one, and any thread may
// build, compare, write or read it.
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/JsonForward.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
class WallClock;
}

namespace fuzzmoor {

class RigEntry {
public:
    /// Stores `savedAt` rounded to whole seconds, halves away from zero: every
    /// entry made from live data is made here.
    RigEntry(platform::Uuid id, std::string name, platform::JsonDate savedAt, FuzzmoorState state,
             std::optional<std::int64_t> sortIndex = std::nullopt);

    const platform::Uuid& id() const { return _id; }
    const std::string& name() const { return _name; }
    platform::JsonDate savedAt() const { return _savedAt; }
    const FuzzmoorState& state() const { return _state; }
    /// The rig's place in the user's own order; none until it is placed.
    const std::optional<std::int64_t>& sortIndex() const { return _sortIndex; }

    /// A copy with this place (or none), its date rounded again.
    RigEntry reordered(std::optional<std::int64_t> sortIndex) const;
    /// A copy under a new random id with this name and date (rounded), the
    /// same state and no place.
    RigEntry duplicated(std::string name, platform::JsonDate date) const;
    /// A copy with the same id, state and place, and this name and date (rounded).
    RigEntry renamed(std::string name, platform::JsonDate date) const;

    /// The saved form; an absent sort index is left out.
    platform::JsonValue toJson() const;
    /// "id", "name", "savedAt" and "state" are required, "sortIndex" optional.
    /// The stored date is kept as it is, a fraction included. Throws
    /// platform::JsonError naming the member's path.
    static RigEntry fromJson(const platform::JsonReader& reader);

    /// Names compare under Unicode canonical equivalence (their NFC forms);
    /// everything else by value.
    friend bool operator==(const RigEntry& a, const RigEntry& b);

private:
    struct AsStored {};
    RigEntry(AsStored, platform::Uuid id, std::string name, platform::JsonDate savedAt, FuzzmoorState state,
             std::optional<std::int64_t> sortIndex);

    platform::Uuid _id;
    std::string _name;
    platform::JsonDate _savedAt;
    FuzzmoorState _state;
    std::optional<std::int64_t> _sortIndex;
};

/// The clock's time as a saved date (not yet rounded).
platform::JsonDate dateNow(const platform::WallClock& clock);

}  // namespace fuzzmoor
