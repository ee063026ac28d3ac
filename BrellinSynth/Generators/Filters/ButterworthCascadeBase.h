#pragma once
// What the four Butterworth filters share: how a stage reads its cut-off for a
// block and runs its section engine on the path that reading picks, and the
// base of the low-pass and the high-pass (one engine, one cut-off).
//
// A cut-off that is a generator is pulled every block and the stage runs
// modulated from the pull's first sample to its sample min(count, length) - 1;
// a generator that gives no channel or no sample runs modulated with its
// scalar value at both ends. Any other cut-off is read once per block as its
// scalar value and run at that constant, through the engine's cached design
// and, once its setup thread has delivered one, the cascade.
//
// The input is always pulled, before the cut-offs. Samples past a short pull
// read as 0; an input that gives no channel gives silence (then mul/add),
// reads no cut-off and leaves the filter's memory alone, rather than giving
// the previous block again.
#include "BrellinSynth/Generators/Filters/ButterworthSectionEngine.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <vector>

namespace brellin {

/// One stage's cut-off for one block.
struct ButterworthCutoff {
    bool modulated = false;
    double start = 0.0;
    double end = 0.0;

    static ButterworthCutoff read(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph,
                                  int count);
    /// `count` samples through `engine` (input samples from `held` on read as 0).
    void run(ButterworthSectionEngine& engine, const double* input, int held, double* output, int count,
             double sampleRate) const;
};

/// Pulls a filter's input for a block: its channel 0, with `held` set to the
/// samples it holds (at most `count`). Without a channel, `silence` gets
/// `count` zeros and the answer is null: the filter then runs no stage.
const double* readButterworthInput(const ValidGeneratorInput& input, const SynthGraph& graph, int count,
                                   double* silence, int& held);

/// The low-pass and the high-pass.
struct ButterworthParameters {
    ValidGeneratorInput input;
    /// Hz.
    ValidGeneratorInput freq;
    /// 1 to 8: below 2 gives 1, above 8 gives 8.
    int order = 2;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    /// Null: the standard one. Tests count, hold back or refuse setups here.
    std::shared_ptr<ButterworthSetupFactory> setupFactory = nullptr;
};

/// The band-pass and the band-reject. The edges are used as given, never
/// reordered: with lowFreq above highFreq a band-pass attenuates everywhere.
struct ButterworthBandParameters {
    ValidGeneratorInput input;
    /// Hz.
    ValidGeneratorInput lowFreq;
    ValidGeneratorInput highFreq;
    int order = 2;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
    std::shared_ptr<ButterworthSetupFactory> setupFactory = nullptr;
};

class ButterworthCascadeBase : public AudioGenerator {
public:
    /// The order as clamped, and the Q of each second-order section.
    int order() const { return _engine->order(); }
    const std::vector<double>& butterworthQs() const { return _engine->butterworthQs(); }
    const ButterworthSectionEngine& engine() const { return *_engine; }

    BlockResult computeSamples(const SynthGraph& graph, int count) final;

protected:
    ButterworthCascadeBase(const ButterworthParameters& parameters, ButterworthDesigners designers,
                           ButterworthThreadName threadName);

private:
    ValidGeneratorInput _input;
    ValidGeneratorInput _freq;
    bool _freqIsGenerator;
    MulAddSpec _mulAdd;
    std::shared_ptr<ButterworthSectionEngine> _engine;
};

}  // namespace brellin
