#pragma once
// The last synthesizer of a process group: what the body wrote into the
// route bus, through the process's envelope and smoothed amplitude, summed
// into the process's output buses. The engine's autofree never takes it: the
// process watches the envelope and frees the whole group itself.
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"
#include "BrellinSynth/Envelopes/Envelope.h"

#include <cstdint>
#include <memory>

namespace brellin {

namespace EnvelopeGen {
class Audio;
}

class ProcessRouteSynth final : public SynthesizerBase {
public:
    ProcessRouteSynth(Envelope envelope, double amp, double ampLag, std::int64_t routeBus, std::int64_t numChannels,
                      std::int64_t procOut);

    void build() override;

    LiveParam& amp() { return _amp; }
    LiveParam& gate() { return _gate; }
    LiveParam& ampLag() { return _ampLag; }
    /// Made by build(); none before.
    const std::shared_ptr<EnvelopeGen::Audio>& envelopeGenerator() const { return _envGen; }

private:
    LiveParam _amp{this, "_amp", 1.0};
    LiveParam _gate{this, "_gate", 1.0};
    LiveParam _ampLag{this, "_ampLag", 0.01};
    Envelope _envelope;
    std::int64_t _routeBus;
    std::int64_t _numChannels;
    std::int64_t _procOut;
    std::shared_ptr<EnvelopeGen::Audio> _envGen;
};

}  // namespace brellin
