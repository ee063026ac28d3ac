/*
 * Adds the drive pedals to the caller's table, one type and its class per row.
 */
#include "BrellinFuzzmoor/Pedals/Drive/DrivePedals.h"

#include "BrellinFuzzmoor/Pedals/Drive/BitcrusherPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/DistortionPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/FuzzPedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/OverdrivePedal.h"
#include "BrellinFuzzmoor/Pedals/Drive/SustainFuzzPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

// The types are spelled out by hand, so a swapped pair would still compile and bring up the wrong
// pedal under a type.
void registerDrivePedals(PedalTable& table) {
    table.add(PedalType::overdrive, PedalKind::of<OverdrivePedal>());
    table.add(PedalType::fuzz, PedalKind::of<FuzzPedal>());
    table.add(PedalType::sustainFuzz, PedalKind::of<SustainFuzzPedal>());
    table.add(PedalType::distortion, PedalKind::of<DistortionPedal>());
    table.add(PedalType::bitcrusher, PedalKind::of<BitcrusherPedal>());
}

}  // namespace fuzzmoor
