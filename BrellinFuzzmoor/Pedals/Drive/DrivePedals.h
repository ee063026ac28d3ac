#pragma once
// The drive family: overdrive, fuzz, sustain fuzz, distortion and the
// bitcrusher.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per drive kind.
void registerDrivePedals(PedalTable& table);

}  // namespace fuzzmoor
