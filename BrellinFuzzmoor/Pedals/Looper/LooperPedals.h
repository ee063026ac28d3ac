#pragma once
// The looper family: the four-track looper and the tape looper.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per looper kind.
void registerLooperPedals(PedalTable& table);

}  // namespace fuzzmoor
