#pragma once
// The amplifier models: every kind whose wet graph is the amp voice chain.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per amplifier model.
void registerAmpPedals(PedalTable& table);

}  // namespace fuzzmoor
