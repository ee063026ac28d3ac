#include "BrellinFuzzmoor/Pedals/Amps/AmpPedals.h"

#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerAmpPedals(PedalTable& table) {
    table.add(PedalType::britishPlexi, PedalKind::of<BritishPlexiAmpPedal>());
}

}  // namespace fuzzmoor
