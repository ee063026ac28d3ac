#pragma once
// The reverb family: reverb, plate, room, spring, shimmer and reverse reverb.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per reverb kind.
void registerReverbPedals(PedalTable& table);

}  // namespace fuzzmoor
