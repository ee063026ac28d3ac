/*
 * Replaces a bus's content with itself times a lagged amplitude, both controls being live
 * parameters that can change during the run.
 */
#include "BrellinSynth/Performance/EventListMasterSynth.h"

#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <algorithm>
#include <memory>

namespace brellin {

EventListMasterSynth::EventListMasterSynth(AudioBus bus, double amp, double ampLag) : _bus(bus) {
    _amp.set(amp);
    _ampLag.set(ampLag);
}

void EventListMasterSynth::build() {
    // A channel count of 0 or less is raised to 1, so the graph has a channel to scale.
    const AudioBus bus{_bus.index, std::max<std::int64_t>(_bus.channelCount, 1)};
    auto gain = std::make_shared<Lag::Audio>(Lag::Parameters{.in = _amp.node(), .time = _ampLag.node()});
    replaceOutput(bus, input(bus) * gain);
}

}  // namespace brellin
