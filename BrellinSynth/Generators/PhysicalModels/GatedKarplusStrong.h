#pragma once
// A plucked string held open by a gate: while the gate is above 0 the exciter
// is written into the line sample by sample, and the output is the filtered,
// delayed exciter times the feedback; once it falls, the string rings and
// decays. The same loop as KarplusStrong, with a gate in place of the trigger.
//
//   auto string = std::make_shared<GatedKarplusStrong::Audio>(GatedKarplusStrong::Parameters{
//       .exciter = noise, .gate = held, .freq = 220.0, .feedback = 0.99, .coef = 0.3,
//       .sampleRate = 48000.0, .maxDelay = 0.05});
#include "BrellinSynth/Generators/PhysicalModels/StringLoop.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>

namespace brellin::GatedKarplusStrong {

struct Parameters {
    /// What the open gate writes into the line, sample by sample.
    ValidGeneratorInput exciter;
    /// Above 0 the exciter is written; 0, below or NaN the string rings.
    ValidGeneratorInput gate;
    /// Hz; the delay is sampleRate / freq within 1 ... L - 1 samples.
    ValidGeneratorInput freq;
    /// Loop gain after the filter.
    ValidGeneratorInput feedback;
    /// One-pole loop filter coefficient, clamped to -1 ... 1 (NaN acts as 0).
    ValidGeneratorInput coef;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Hz, the rate the string is tuned for.
    double sampleRate = 48000.0;
    /// Seconds: the longest period, which sets the line length.
    double maxDelay = 0.05;
};

/// One output channel; inputs are read as KarplusStrong::Audio reads them.
class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    std::int64_t lineLength() const { return _loop.lineLength(); }
    /// The delay in samples the string reads at `frequency`.
    double delayFor(double frequency) const { return _loop.delayFor(frequency); }
    /// The line, slot 0 first.
    const std::vector<double>& line() const { return _loop.line(); }

private:
    ValidGeneratorInput _exciter;
    bool _exciterIsGenerator;
    ValidGeneratorInput _gate;
    bool _gateIsGenerator;
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    ValidGeneratorInput _feedback;
    bool _feedbackIsGenerator;
    ValidGeneratorInput _coef;
    bool _coefIsGenerator;
    strings::StringLoop _loop;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::GatedKarplusStrong
