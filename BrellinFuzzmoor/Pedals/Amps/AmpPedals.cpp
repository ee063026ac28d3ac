/*
 * Fills a pedal table with the amplifier models, so that an amp can be looked up by its type
 * rather than by its class. One function does the work: for each model it pairs a PedalType value
 * with a PedalKind built from the matching pedal class. The function keeps no state of its own,
 * and the table belongs to the caller.
 */
#include "BrellinFuzzmoor/Pedals/Amps/AmpPedals.h"

#include "BrellinFuzzmoor/Pedals/Amps/BoutiqueAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/BritishComboAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/ChimeAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/FullertonReverbAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/JazzCleanAmpPedal.h"
#include "BrellinFuzzmoor/Pedals/Amps/SingleVoiceAmpPedals.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

// Each row is written by hand, and nothing in this function checks that the two halves belong
// together: PedalType::chime must sit beside ChimeAmpPedal, not beside one of its variants such as
// ChimeBabyAmpPedal. A new model needs its class header included above and a row of its own here.
// The rows use each type and each class once; keep it so when copying a line.
void registerAmpPedals(PedalTable& table) {
    table.add(PedalType::british, PedalKind::of<BritishAmpPedal>());
    table.add(PedalType::britishBluesbreaker, PedalKind::of<BritishBluesbreakerAmpPedal>());
    table.add(PedalType::britishDual, PedalKind::of<BritishDualAmpPedal>());
    table.add(PedalType::britishJTM, PedalKind::of<BritishJTMAmpPedal>());
    table.add(PedalType::britishMaster, PedalKind::of<BritishMasterAmpPedal>());
    table.add(PedalType::britishPlexi, PedalKind::of<BritishPlexiAmpPedal>());
    table.add(PedalType::california, PedalKind::of<CaliforniaAmpPedal>());
    table.add(PedalType::citrus, PedalKind::of<CitrusAmpPedal>());
    table.add(PedalType::sixtiesCombo, PedalKind::of<SixtiesComboAmpPedal>());
    table.add(PedalType::magnaVibrato, PedalKind::of<MagnaVibratoAmpPedal>());
    table.add(PedalType::anaheim, PedalKind::of<AnaheimAmpPedal>());
    table.add(PedalType::jazzClean, PedalKind::of<JazzCleanAmpPedal>());
    table.add(PedalType::chime, PedalKind::of<ChimeAmpPedal>());
    table.add(PedalType::chimeBaby, PedalKind::of<ChimeBabyAmpPedal>());
    table.add(PedalType::chimeFifteen, PedalKind::of<ChimeFifteenAmpPedal>());
    table.add(PedalType::chimeNormal, PedalKind::of<ChimeNormalAmpPedal>());
    table.add(PedalType::chimeTopBoost, PedalKind::of<ChimeTopBoostAmpPedal>());
    table.add(PedalType::fullertonReverb, PedalKind::of<FullertonReverbAmpPedal>());
    table.add(PedalType::fullertonDeluxe, PedalKind::of<FullertonDeluxeAmpPedal>());
    table.add(PedalType::fullertonPrinceton, PedalKind::of<FullertonPrincetonAmpPedal>());
    table.add(PedalType::fullertonDrive, PedalKind::of<FullertonDriveAmpPedal>());
    table.add(PedalType::command, PedalKind::of<CommandAmpPedal>());
    table.add(PedalType::boutiqueLead, PedalKind::of<BoutiqueLeadAmpPedal>());
    table.add(PedalType::boutiqueOD, PedalKind::of<BoutiqueODAmpPedal>());
    table.add(PedalType::caliHiGain, PedalKind::of<CaliHiGainAmpPedal>());
    table.add(PedalType::modernHighGain, PedalKind::of<ModernHighGainAmpPedal>());
}

}  // namespace fuzzmoor
