#pragma once
// The Butterworth band-pass of order 1 to 8: a high-pass at lowFreq into a
// low-pass at highFreq, each of the given order, through a buffer of its own.
// With lowFreq above highFreq it is still their product, which attenuates
// everywhere: the edges are never reordered.
//
//   auto band = std::make_shared<ButterworthBandPass::Audio>(
//       ButterworthBandParameters{.input = voice, .lowFreq = 200.0, .highFreq = 2000.0, .order = 4});
//
// Each edge picks its own path (see ButterworthCascadeBase): one may move
// while the other stays put. Each stage owns a section engine and its setup
// thread.
#include "BrellinSynth/Generators/Filters/ButterworthCascadeBase.h"

#include <memory>
#include <vector>

namespace brellin::ButterworthBandPass {

using Parameters = ButterworthBandParameters;

class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    int order() const { return _lowPass->order(); }
    const std::vector<double>& butterworthQs() const { return _lowPass->butterworthQs(); }
    const ButterworthSectionEngine& lowPassEngine() const { return *_lowPass; }
    const ButterworthSectionEngine& highPassEngine() const { return *_highPass; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _lowFreq;
    ValidGeneratorInput _highFreq;
    bool _lowFreqIsGenerator;
    bool _highFreqIsGenerator;
    std::shared_ptr<ButterworthSectionEngine> _highPass;
    std::shared_ptr<ButterworthSectionEngine> _lowPass;
    /// The first stage's block.
    std::unique_ptr<double[]> _stage;
    MulAddSpec _mulAdd;
};

}  // namespace brellin::ButterworthBandPass
