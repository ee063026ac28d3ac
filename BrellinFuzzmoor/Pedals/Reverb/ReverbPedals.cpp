/*
 * Enters the reverb pedals in the pedal table, tying each PedalType key to the class that
 * implements it.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbPedals.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Pedals/Reverb/PlateReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverseReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/RoomReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ShimmerReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/SpringReverbPedal.h"

namespace fuzzmoor {

// A new reverb kind needs its include above and a row here. The key and the class are paired by
// hand, so a mismatched row would still compile and give the wrong pedal for that type.
void registerReverbPedals(PedalTable& table) {
    table.add(PedalType::reverb, PedalKind::of<ReverbPedal>());
    table.add(PedalType::plateReverb, PedalKind::of<PlateReverbPedal>());
    table.add(PedalType::roomReverb, PedalKind::of<RoomReverbPedal>());
    table.add(PedalType::springReverb, PedalKind::of<SpringReverbPedal>());
    table.add(PedalType::shimmerReverb, PedalKind::of<ShimmerReverbPedal>());
    table.add(PedalType::reverseReverb, PedalKind::of<ReverseReverbPedal>());
}

}  // namespace fuzzmoor
