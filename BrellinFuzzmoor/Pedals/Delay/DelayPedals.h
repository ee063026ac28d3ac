#pragma once
// The delay family: delay, feedback delay, multi-tap delay, ping-pong,
// reverse delay and the multi-model DL4.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per delay kind.
void registerDelayPedals(PedalTable& table);

}  // namespace fuzzmoor
