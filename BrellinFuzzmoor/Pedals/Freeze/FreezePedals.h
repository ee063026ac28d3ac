#pragma once
// The freeze and capture reverbs: FreezVerb and TunedVerb.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per freeze kind.
void registerFreezePedals(PedalTable& table);

}  // namespace fuzzmoor
