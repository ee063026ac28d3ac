/*
 * Adds a table row for each of four pedal type keys, pairing it with the class that implements the
 * pedal; the caller owns the table, and nothing is stored here.
 */
#include "BrellinFuzzmoor/Pedals/Filter/FilterPedals.h"

#include "BrellinFuzzmoor/Pedals/Filter/AutoWahPedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/MutantPedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/VolumePedal.h"
#include "BrellinFuzzmoor/Pedals/Filter/WahPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerFilterPedals(PedalTable& table) {
    table.add(PedalType::wah, PedalKind::of<WahPedal>());
    table.add(PedalType::autoWah, PedalKind::of<AutoWahPedal>());
    table.add(PedalType::volume, PedalKind::of<VolumePedal>());
    table.add(PedalType::mutant, PedalKind::of<MutantPedal>());
}

}  // namespace fuzzmoor
