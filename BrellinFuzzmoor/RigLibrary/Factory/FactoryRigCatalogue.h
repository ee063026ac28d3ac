#pragma once
// The eighteen starter rigs, as FactoryRigLibrary::all() holds them.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRig.h"

#include <vector>

namespace fuzzmoor {

/// Made afresh on every call: rig 18's board and pedal identifiers are new each time.
std::vector<FactoryRig> makeFactoryRigCatalogue();

}  // namespace fuzzmoor
