/*
 * Scales randomly chosen samples of the input by a multiplier and passes the others through. The
 * noise base supplies the seeded random state and the mul/add stage. Each block reads its three
 * inputs first, then draws one number per sample and compares it with that sample's probability.
 */
#include "BrellinSynth/Generators/Shaping/Disintegrator.h"

#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "BrellinSynth/Random/BrellinRandom.h"

namespace brellin::Disintegrator {

namespace {
// The seed as given: no salt, and 0 replaced so the state never sticks at 0.
constexpr NoiseSeedConstants seedRule{0, BrellinRandom::zeroSeedReplacement};
}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      NoiseBase(seedRule, p.seed, p.mul, p.add),
      _input(p.input.resolved()),
      _probability(p.probability.resolved()),
      _multiplier(p.multiplier.resolved()),
      _inputIsGenerator(_input.isGenerator()),
      _probIsGenerator(_probability.isGenerator()),
      _multIsGenerator(_multiplier.isGenerator()) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    double* __restrict out = _result.channel(0);
    const SampleReader in = SampleReader::read(_input, _inputIsGenerator, graph, count);
    const SampleReader probability = SampleReader::read(_probability, _probIsGenerator, graph, count);
    const SampleReader multiplier = SampleReader::read(_multiplier, _multIsGenerator, graph, count);
    for (int i = 0; i < count; ++i) {
        // Moves a draw from -1 ... 1 to 0 ... 1: -0.5 becomes 0.25, which is chosen at a
        // probability of 0.3 but not at 0.25, because the comparison below is strict.
        const double r = nextBipolar() * 0.5 + 0.5;
        const double pr = probability.at(i);
        // Written so NaN fails the test and counts as 0.
        const double p = pr > 0.0 ? (pr < 1.0 ? pr : 1.0) : 0.0;
        const double x = in.at(i);
        out[i] = r < p ? multiplier.at(i) * x : x;
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::Disintegrator
