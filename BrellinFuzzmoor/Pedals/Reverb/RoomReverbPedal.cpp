/*
 * Sends the input straight into the shared room reverb, with size, decay, damping and tail level
 * as live knobs.
 */
#include "BrellinFuzzmoor/Pedals/Reverb/RoomReverbPedal.h"

namespace fuzzmoor {

using namespace reverb;

RoomReverbPedal::RoomReverbPedal(int inputBus, int outputBus)
    : Pedal({.name = "Room Reverb", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.3}) {}

std::string RoomReverbPedal::summary() const {
    return "Parametric room and hall reverb — dial the space in metres and its decay time.";
}

std::vector<PedalKnob> RoomReverbPedal::effectKnobs() const {
    return {{"Size", size.node(), roomSizeRange},
            {"Decay", decay.node(), roomDecayRange},
            {"Damp", damp.node(), normalizedRange},
            {"Tail", tail.node(), normalizedRange}};
}

brellin::ValidGeneratorInput RoomReverbPedal::effect(const brellin::ValidGeneratorInput& input) {
    // The early level is fixed at 0.4, so Tail moves only the late part: its default 0.6 is above
    // it, and 0 leaves early reflections alone. The room's dry level is 0 because the input would
    // otherwise be heard within the wet signal.
    return room(input, size.node(), decay.node(), damp.node(),
                {.early = earlyLevel, .tail = tail.node(), .dry = gverbDryLevel}, sampleRate());
}

}  // namespace fuzzmoor
