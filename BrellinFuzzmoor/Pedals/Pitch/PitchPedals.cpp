/*
 * Fills a caller's table with the pitch kinds; the rows hold factories, so no pedal is made until
 * one is called.
 */
#include "BrellinFuzzmoor/Pedals/Pitch/PitchPedals.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Pedals/Pitch/BassOctaverPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/HarmonizerPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/OctaveUpSplitterPedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/PolyOctavePedal.h"
#include "BrellinFuzzmoor/Pedals/Pitch/WhammyPedal.h"

namespace fuzzmoor {

// Call once per table, since add() stops the program on a repeated name.
void registerPitchPedals(PedalTable& table) {
    // Each row decides which class a saved name loads as.
    table.add(PedalType::whammy, PedalKind::of<WhammyPedal>());
    table.add(PedalType::harmonizer, PedalKind::of<HarmonizerPedal>());
    table.add(PedalType::polyOctave, PedalKind::of<PolyOctavePedal>());
    table.add(PedalType::bassOctaver, PedalKind::of<BassOctaverPedal>());
    table.add(PedalType::octaveSplitter, PedalKind::of<OctaveUpSplitterPedal>());
}

}  // namespace fuzzmoor
