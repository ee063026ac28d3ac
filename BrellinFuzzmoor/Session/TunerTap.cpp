/*
 * Wires the tuner's chain in two stages. The constructor only stores the bus numbers; build() then
 * makes the filter, the capture and the bus writer, each fed by the one before it.
 */
#include "BrellinFuzzmoor/Session/TunerTap.h"

#include "BrellinFuzzmoor/Generators/TunerPitchCapture.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <cstdint>

namespace fuzzmoor {

TunerTap::TunerTap(Parameters parameters)
    : _inputBusIndex(parameters.inputBusIndex), _scratchControlBus(parameters.scratchControlBus) {
    assert(platform::isMainThread() && "tuner taps are made on the main thread");
}

TunerTap::~TunerTap() = default;

void TunerTap::build() {
    auto lowPassed = std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = input(brellin::ValidBus(std::int64_t{_inputBusIndex})),
                                        .freq = lowPassFrequency,
                                        .q = lowPassQ,
                                        .mul = 1.0,
                                        .add = 0.0});
    // A further build puts a new capture here, so code that reads the pitch should fetch the
    // pointer again after a rebuild.
    _pitchCapture = std::make_shared<TunerPitchCapture>(lowPassed);
    controlOutput(brellin::ValidBus(_scratchControlBus), _pitchCapture);
}

}  // namespace fuzzmoor
