/*
 * Fills in the modulation family's rows of the pedal table, tying each PedalType to the class that
 * implements it. PedalKind::of takes the class as a template argument, which is why the pedals'
 * headers are included here.
 */
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedals.h"

#include "BrellinFuzzmoor/Pedals/Modulation/ChorusPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/DiffuserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/FlangerPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/PhaserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/RingModulatorPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/RotaryPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ScriptPhaserPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/TremoloPedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/VibePedal.h"
#include "BrellinFuzzmoor/Pedals/Modulation/VibratoPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

// A new modulation pedal needs its include above and a row here. The pairing is written by hand
// and the rows share one form, so a class put under another pedal's type would still compile.
void registerModulationPedals(PedalTable& table) {
    table.add(PedalType::chorus, PedalKind::of<ChorusPedal>());
    // This is the mono chorus; the stereo one is registered as PedalType::chorus.
    table.add(PedalType::modulation, PedalKind::of<ModulationPedal>());
    table.add(PedalType::vibrato, PedalKind::of<VibratoPedal>());
    table.add(PedalType::flanger, PedalKind::of<FlangerPedal>());
    table.add(PedalType::rotary, PedalKind::of<RotaryPedal>());
    table.add(PedalType::phaser, PedalKind::of<PhaserPedal>());
    table.add(PedalType::scriptPhaser, PedalKind::of<ScriptPhaserPedal>());
    table.add(PedalType::vibe, PedalKind::of<VibePedal>());
    table.add(PedalType::tremolo, PedalKind::of<TremoloPedal>());
    table.add(PedalType::ringModulator, PedalKind::of<RingModulatorPedal>());
    table.add(PedalType::diffuser, PedalKind::of<DiffuserPedal>());
}

}  // namespace fuzzmoor
