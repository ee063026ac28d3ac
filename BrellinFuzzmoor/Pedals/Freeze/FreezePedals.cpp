/*
 * Ties each freeze pedal type to the class that implements it, so the registry table can offer
 * both kinds.
 */
#include "BrellinFuzzmoor/Pedals/Freeze/FreezePedals.h"

#include "BrellinFuzzmoor/Pedals/Freeze/FreezVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/Freeze/TunedVerbPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerFreezePedals(PedalTable& table) {
    table.add(PedalType::freezVerb, PedalKind::of<FreezVerbPedal>());
    table.add(PedalType::tunedVerb, PedalKind::of<TunedVerbPedal>());
}

}  // namespace fuzzmoor
