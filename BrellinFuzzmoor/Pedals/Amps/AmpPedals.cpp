#include "BrellinFuzzmoor/Pedals/Amps/AmpPedals.h"

#include "BrellinFuzzmoor/Pedals/Amps/BoutiqueAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerAmpPedals(PedalTable& table) {
    table.add(PedalType::british, PedalKind::of<BritishAmpPedal>());
    table.add(PedalType::britishBluesbreaker, PedalKind::of<BritishBluesbreakerAmpPedal>());
    table.add(PedalType::britishDual, PedalKind::of<BritishDualAmpPedal>());
    table.add(PedalType::britishJTM, PedalKind::of<BritishJTMAmpPedal>());
    table.add(PedalType::britishMaster, PedalKind::of<BritishMasterAmpPedal>());
    table.add(PedalType::britishPlexi, PedalKind::of<BritishPlexiAmpPedal>());
    table.add(PedalType::command, PedalKind::of<CommandAmpPedal>());
    table.add(PedalType::boutiqueLead, PedalKind::of<BoutiqueLeadAmpPedal>());
    table.add(PedalType::boutiqueOD, PedalKind::of<BoutiqueODAmpPedal>());
    table.add(PedalType::caliHiGain, PedalKind::of<CaliHiGainAmpPedal>());
    table.add(PedalType::modernHighGain, PedalKind::of<ModernHighGainAmpPedal>());
}

}  // namespace fuzzmoor
