#pragma once
// The looper family: the tape looper.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per looper kind.
void registerLooperPedals(PedalTable& table);

}  // namespace fuzzmoor
