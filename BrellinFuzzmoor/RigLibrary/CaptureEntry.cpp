// The coordinator's snapshot of its rig as a library entry lives here, beside
// the record it makes, so that the session needs nothing of the library.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "Platform/WallClock.h"

#include <utility>

namespace fuzzmoor {

RigEntry Fuzzmoor::captureEntry(std::string name, platform::Uuid id, const platform::WallClock& clock) const {
    return RigEntry(id, std::move(name), dateNow(clock), captureState());
}

RigEntry Fuzzmoor::captureEntry(std::string name, platform::Uuid id) const {
    return captureEntry(std::move(name), id, platform::SystemWallClock());
}

}  // namespace fuzzmoor
