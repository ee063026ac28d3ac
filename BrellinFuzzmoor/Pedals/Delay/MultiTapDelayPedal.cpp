/*
 * Sums three independent delays of the same input, each scaled by its own level. No tap reads
 * another's output, so moving one time or level leaves the other two echoes unchanged.
 */
#include "BrellinFuzzmoor/Pedals/Delay/MultiTapDelayPedal.h"

#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

using namespace delay;

MultiTapDelayPedal::MultiTapDelayPedal(int inputBus, int outputBus)
    : Pedal({.name = "Multi-Tap Delay", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.4}) {}

std::string MultiTapDelayPedal::summary() const { return "Multi-tap delay producing rhythmic patterns of echoes."; }

std::vector<PedalKnob> MultiTapDelayPedal::effectKnobs() const {
    return {{"Time 1", time1.node(), timeRange}, {"Time 2", time2.node(), timeRange},
            {"Time 3", time3.node(), timeRange}, {"Vol 1", vol1.node(), volRange},
            {"Vol 2", vol2.node(), volRange},    {"Vol 3", vol3.node(), volRange}};
}

// Each tap syncs on its own, over the 0.01 to 5 second range its knob has; that top equals
// maxDelayTime, so raise both together.
std::vector<TempoSyncableParam> MultiTapDelayPedal::tempoSyncableParams() const {
    return {syncableTime("time1", "Time 1", time1.node(), timeRange),
            syncableTime("time2", "Time 2", time2.node(), timeRange),
            syncableTime("time3", "Time 3", time3.node(), timeRange)};
}

brellin::ValidGeneratorInput MultiTapDelayPedal::effect(const brellin::ValidGeneratorInput& input) {
    // Capturing by reference is fine because the lambda is used only inside this call.
    const auto tap = [&](const brellin::UIParam& time, const brellin::UIParam& vol) {
        return modulation::sweptDelay(input, time.node(), maxDelayTime, sampleRate()) * vol.node();
    };
    // The sum is not scaled down: equal times at the default levels add up to 0.8 + 0.5 + 0.3 =
    // 1.6.
    return (tap(time1, vol1) + tap(time2, vol2)) + tap(time3, vol3);
}

}  // namespace fuzzmoor
