#pragma once
// The dynamics family: compressor, sustainer, limiter, noise gate and the
// graphic equaliser.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per dynamics kind.
void registerDynamicsPedals(PedalTable& table);

}  // namespace fuzzmoor
