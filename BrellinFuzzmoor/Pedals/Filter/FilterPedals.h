#pragma once
// The filter family: the wah, the auto-wah, the volume pedal and the
// envelope filter.
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"

namespace fuzzmoor {

/// Adds one registry row per filter kind.
void registerFilterPedals(PedalTable& table);

}  // namespace fuzzmoor
