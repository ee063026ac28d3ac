#include "BrellinFuzzmoor/Pedals/Amps/AmpPedals.h"

#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/JazzCleanAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/SingleVoiceAmpPedals.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerAmpPedals(PedalTable& table) {
    table.add(PedalType::britishPlexi, PedalKind::of<BritishPlexiAmpPedal>());
    table.add(PedalType::california, PedalKind::of<CaliforniaAmpPedal>());
    table.add(PedalType::citrus, PedalKind::of<CitrusAmpPedal>());
    table.add(PedalType::sixtiesCombo, PedalKind::of<SixtiesComboAmpPedal>());
    table.add(PedalType::magnaVibrato, PedalKind::of<MagnaVibratoAmpPedal>());
    table.add(PedalType::anaheim, PedalKind::of<AnaheimAmpPedal>());
    table.add(PedalType::jazzClean, PedalKind::of<JazzCleanAmpPedal>());
}

}  // namespace fuzzmoor
