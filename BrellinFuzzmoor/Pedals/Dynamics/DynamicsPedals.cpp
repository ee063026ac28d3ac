/*
 * Ties five pedal type keys to the pedal classes built for them, adding one row each to the table
 * that the caller owns and passes in; no state is kept here, so a further dynamics pedal needs its
 * own row.
 */
#include "BrellinFuzzmoor/Pedals/Dynamics/DynamicsPedals.h"

#include "BrellinFuzzmoor/Pedals/Dynamics/CompressorPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/GraphicEQPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/LimiterPedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/NoiseGatePedal.h"
#include "BrellinFuzzmoor/Pedals/Dynamics/SustainerPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerDynamicsPedals(PedalTable& table) {
    table.add(PedalType::compressor, PedalKind::of<CompressorPedal>());
    table.add(PedalType::sustainer, PedalKind::of<SustainerPedal>());
    table.add(PedalType::limiter, PedalKind::of<LimiterPedal>());
    table.add(PedalType::noiseGate, PedalKind::of<NoiseGatePedal>());
    table.add(PedalType::graphicEQ, PedalKind::of<GraphicEQPedal>());
}

}  // namespace fuzzmoor
