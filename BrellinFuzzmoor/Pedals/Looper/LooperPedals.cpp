/*
 * Ties each looper's PedalType to its concrete class in the caller's table, so callers of the
 * function need neither pedal class's header.
 */
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedals.h"

#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoor/Pedals/Looper/TapeLooperPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerLooperPedals(PedalTable& table) {
    table.add(PedalType::looper, PedalKind::of<LooperPedal>());
    table.add(PedalType::tapeLooper, PedalKind::of<TapeLooperPedal>());
}

}  // namespace fuzzmoor
