#pragma once
// What the Butterworth band-pass and band-reject share: the input, the two
// edges read in turn (each on the path its own input picks, see
// ButterworthCascadeBase), one section engine per edge, a block for the first
// stage's output and the mul/add stage. The members say how the two stages
// meet.
#include "BrellinSynth/Generators/Filters/ButterworthCascadeBase.h"

#include <memory>
#include <vector>

namespace brellin {

class ButterworthBandBase : public AudioGenerator {
public:
    int order() const { return _lowEdge->order(); }
    const std::vector<double>& butterworthQs() const { return _lowEdge->butterworthQs(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) final;

protected:
    /// A stage's response and its setup thread's name.
    struct Stage {
        ButterworthDesigners designers;
        ButterworthThreadName threadName;
    };

    /// Builds the low edge's engine first.
    ButterworthBandBase(const ButterworthBandParameters& parameters, Stage lowEdge, Stage highEdge);

    /// Runs both stages over the block (input samples from `held` on read as 0).
    virtual void runStages(const ButterworthCutoff& low, const ButterworthCutoff& high, const double* input, int held,
                           double* output, int count, double sampleRate) = 0;

    ButterworthSectionEngine& lowEdge() const { return *_lowEdge; }
    ButterworthSectionEngine& highEdge() const { return *_highEdge; }
    /// The first stage's block.
    double* stageBlock() const { return _stage.get(); }

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _lowFreq;
    ValidGeneratorInput _highFreq;
    bool _lowFreqIsGenerator;
    bool _highFreqIsGenerator;
    std::shared_ptr<ButterworthSectionEngine> _lowEdge;
    std::shared_ptr<ButterworthSectionEngine> _highEdge;
    std::unique_ptr<double[]> _stage;
    MulAddSpec _mulAdd;
};

}  // namespace brellin
