#pragma once
// A named, dated copy of one board, as the board-version store keeps it.
#include "BrellinFuzzmoor/State/BoardState.h"
#include "Platform/JsonForward.h"
#include "Platform/JsonValue.h"
#include "Platform/Uuid.h"

#include <string>

namespace fuzzmoor {

class BoardVersion {
public:
    /// Stores `savedAt` rounded to whole seconds since 1970, halves away from
    /// zero (10.5 s gives 11, -10.5 s gives -11), so versions saved within
    /// the same second list alike whatever the clock's resolution.
    BoardVersion(platform::Uuid id, std::string name, platform::JsonDate savedAt, BoardState state);

    const platform::Uuid& id() const { return _id; }
    const std::string& name() const { return _name; }
    platform::JsonDate savedAt() const { return _savedAt; }
    const BoardState& state() const { return _state; }

    platform::JsonValue toJson() const;
    /// All four members are required. The stored date is kept as it is, a
    /// fraction included. Throws platform::JsonError naming the member's path.
    static BoardVersion fromJson(const platform::JsonReader& reader);

    friend bool operator==(const BoardVersion&, const BoardVersion&) = default;

private:
    struct AsStored {};
    BoardVersion(AsStored, platform::Uuid id, std::string name, platform::JsonDate savedAt, BoardState state);

    platform::Uuid _id;
    std::string _name;
    platform::JsonDate _savedAt;
    BoardState _state;
};

}  // namespace fuzzmoor
