/*
 * Wires a process's route bus to its output bus through an envelope driven by the gate and a
 * lagged amplitude. The envelope generator is kept in a member because the process has to watch it
 * for the end of the sound.
 */
#include "BrellinSynth/Performance/ProcessRouteSynth.h"

#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"
#include "BrellinSynth/Generators/Bus/ScaledRoute.h"
#include "BrellinSynth/Generators/Filters/Lag.h"

#include <utility>

namespace brellin {

ProcessRouteSynth::ProcessRouteSynth(Envelope envelope, double amp, double ampLag, std::int64_t routeBus,
                                     std::int64_t numChannels, std::int64_t procOut)
    : _envelope(std::move(envelope)), _routeBus(routeBus), _numChannels(numChannels), _procOut(procOut) {
    // Replaces the defaults given in the class, so the first build already starts from the
    // caller's values.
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
    // One pass over every channel: many processes play at once.
    (void)ScaledRoute::Audio::make(
        {.from = AudioBus{_routeBus, _numChannels}, .to = _procOut, .scale = _envGen, .gain = gain});
    // No generator is named for the autofree, despite the envelope's freeNode action: freeing this
    // synthesizer alone would leave the rest of the process's group behind.
    autoFreeOnDone(nullptr);
}

}  // namespace brellin
