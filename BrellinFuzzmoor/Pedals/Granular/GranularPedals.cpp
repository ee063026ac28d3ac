/*
 * Ties each granular pedal type to the class that implements it. A new kind in this family needs
 * its own row here to be added along with the others.
 */
#include "BrellinFuzzmoor/Pedals/Granular/GranularPedals.h"

#include "BrellinFuzzmoor/Pedals/Granular/AutoGranulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Granular/GranularReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Granular/GranulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerGranularPedals(PedalTable& table) {
    table.add(PedalType::granularReverb, PedalKind::of<GranularReverbPedal>());
    table.add(PedalType::granulator, PedalKind::of<GranulatorPedal>());
    table.add(PedalType::autoGranulator, PedalKind::of<AutoGranulatorPedal>());
}

}  // namespace fuzzmoor
