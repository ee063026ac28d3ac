#include "BrellinFuzzmoor/Pedals/Drive/DrivePedals.h"

#include "BrellinFuzzmoor/Pedals/Drive/OverdrivePedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

void registerDrivePedals(PedalTable& table) {
    table.add(PedalType::overdrive, PedalKind::of<OverdrivePedal>());
}

}  // namespace fuzzmoor
