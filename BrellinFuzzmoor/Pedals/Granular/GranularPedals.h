#pragma once
// The granular family: Granular Reverb's grain cloud in a room, and the two
// stereo granulators, Granulator and Auto Granulator.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per granular kind.
void registerGranularPedals(PedalTable& table);

}  // namespace fuzzmoor
