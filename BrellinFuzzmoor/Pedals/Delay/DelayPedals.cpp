/*
 * Ties each delay type to the pedal class that implements it by adding rows to a table the caller
 * owns.
 */
#include "BrellinFuzzmoor/Pedals/Delay/DelayPedals.h"

#include "BrellinFuzzmoor/Pedals/Delay/DL4Pedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/FeedbackDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/MultiTapDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/PingPongDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/Delay/ReverseDelayPedal.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"

namespace fuzzmoor {

// A new delay kind needs its header included above, since the template names the class, and a row
// here. Nothing in a row checks that the type and the class belong together.
void registerDelayPedals(PedalTable& table) {
    table.add(PedalType::delay, PedalKind::of<DelayPedal>());
    table.add(PedalType::feedbackDelay, PedalKind::of<FeedbackDelayPedal>());
    table.add(PedalType::multiTapDelay, PedalKind::of<MultiTapDelayPedal>());
    table.add(PedalType::pingPong, PedalKind::of<PingPongDelayPedal>());
    table.add(PedalType::reverseDelay, PedalKind::of<ReverseDelayPedal>());
    table.add(PedalType::dl4, PedalKind::of<DL4Pedal>());
}

}  // namespace fuzzmoor
