#include "BrellinSynth/Performance/ProcessRouteSynth.h"

#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"
#include "BrellinSynth/Generators/Filters/Lag.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

#include <utility>

namespace brellin {

ProcessRouteSynth::ProcessRouteSynth(Envelope envelope, double amp, double ampLag, std::int64_t routeBus,
                                     std::int64_t numChannels, std::int64_t procOut)
    : _envelope(std::move(envelope)), _routeBus(routeBus), _numChannels(numChannels), _procOut(procOut) {
    _amp.set(amp);
    _ampLag.set(ampLag);
}

void ProcessRouteSynth::build() {
    _envGen = EnvelopeGen::Audio::make({.envelope = _envelope,
                                        .levelScale = 1.0,
                                        .levelBias = 0.0,
                                        .timeScale = 1.0,
                                        .gate = _gate.node(),
                                        .doneAction = DoneAction::freeNode});
    auto gain = std::make_shared<Lag::Audio>(Lag::Parameters{.in = _amp.node(), .time = _ampLag.node()});
    for (std::int64_t c = 0; c < _numChannels; ++c) {
        output(AudioBus{_procOut + c, 1}, input(AudioBus{_routeBus + c, 1}) * _envGen * gain);
    }
    autoFreeOnDone(nullptr);
}

}  // namespace brellin
