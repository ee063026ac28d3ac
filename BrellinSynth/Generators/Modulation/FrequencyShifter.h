#pragma once
// Moves every component of a signal by a number of hertz (single-sideband
// modulation): the signal's in-phase and quadrature parts from its own Hilbert
// transformer, times the cosine and sine of a running phase. Channel 0 carries
// the signal shifted up, channel 1 shifted down; a negative shift swaps them.
// How far the unwanted sideband falls depends on the transformer's quadrature
// (see Hilbert.h): about 30 dB at 1 kHz.
//
// The shift is converted at the sample rate given when it is built, not at
// the engine's: a shifter built for another rate shifts by the wrong amount.
#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin::ChannelSelect {
class Audio;
}

namespace brellin::FrequencyShifter {

struct Parameters {
    ValidGeneratorInput input;
    /// Hz; negative shifts the other way.
    ValidGeneratorInput shiftHz;
    /// Hz, above 0: anything else stops the program.
    double sampleRate = 0.0;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Audio final : public AudioGenerator, public std::enable_shared_from_this<Audio> {
public:
    explicit Audio(const Parameters& parameters);

    int outputChannelCount() const override { return 2; }
    /// A new one-channel generator on channel 0 (shifted up) or 1 (shifted down).
    std::shared_ptr<ChannelSelect::Audio> upper();
    std::shared_ptr<ChannelSelect::Audio> lower();
    /// The transformer the shifter pulls (through its cache).
    const std::shared_ptr<Hilbert::Audio>& hilbert() const { return _hilbert; }
    /// Radians, within -pi ... pi: the phase of the last sample computed.
    double phase() const { return _phase; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<Hilbert::Audio> _hilbert;
    ValidGeneratorInput _shift;
    bool _shiftIsGenerator;
    double _twoPiOverSampleRate;
    double _phase = 0.0;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::FrequencyShifter
