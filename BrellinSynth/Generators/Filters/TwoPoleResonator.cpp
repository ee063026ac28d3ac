/*
 * Runs a block through a two-pole recursion whose coefficients come from a design function handed
 * to the constructor. When neither parameter is a generator, one cached design serves the whole
 * block; otherwise a design is made for each end of the block and the coefficients slide linearly
 * between them. Both routes work in place on the output buffer and carry the last two outputs to
 * the next block, before mul and add are applied.
 */
#include "BrellinSynth/Generators/Filters/TwoPoleResonator.h"

#include <algorithm>

namespace brellin {

// `in` and `out` may be the same buffer, since each input sample is read before its slot is
// written. A count of 0 leaves y1 and y2 as they were.
void runTwoPoleSection(const double* in, double* out, int count, TwoPoleCoefficients start,
                       TwoPoleCoefficients end, double& y1, double& y2) {
    // The first sample uses `start` and the last reaches `end`, up to rounding: a count of 5 gives
    // steps of 0.25. A single sample uses `start` alone, and the test avoids dividing by 0.
    const double step = count > 1 ? 1.0 / (count - 1) : 0.0;
    const double db0 = step * (end.b0 - start.b0);
    const double dna1 = step * (end.na1 - start.na1);
    const double dna2 = step * (end.na2 - start.na2);
    double b0 = start.b0, na1 = start.na1, na2 = start.na2;
    double s1 = y1, s2 = y2;
    for (int i = 0; i < count; ++i) {
        const double y = b0 * in[i] - na1 * s1 - na2 * s2;
        s2 = s1;
        s1 = y;
        out[i] = y;
        b0 += db0;
        na1 += dna1;
        na2 += dna2;
    }
    y1 = s1;
    y2 = s2;
}

void runTwoPoleSection(const double* in, double* out, int count, TwoPoleCoefficients c,
                       double& y1, double& y2) {
    double s1 = y1, s2 = y2;
    for (int i = 0; i < count; ++i) {
        const double y = c.b0 * in[i] - c.na1 * s1 - c.na2 * s2;
        s2 = s1;
        s1 = y;
        out[i] = y;
    }
    y1 = s1;
    y2 = s2;
}

// A short pull ends at its own last sample: 3 samples in a block of 64 give samples 0 and 2.
// Without samples, both ends take the scalar value, so the ramp is flat.
BlockEnds blockEnds(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
    if (isGenerator) {
        const InputSamples pulled = input.readAllowingShortPull(graph, count, true);
        const double* samples = pulled.pulledChannel(0);
        if (samples != nullptr && pulled.pulled.length > 0)
            return {samples[0], samples[std::min(count, pulled.pulled.length) - 1]};
    }
    const double value = input.floatValue(graph);
    return {value, value};
}

TwoPoleResonatorFilter::TwoPoleResonatorFilter(const ValidGeneratorInput& input, const ValidGeneratorInput& freq,
                                               const ValidGeneratorInput& second, const ValidGeneratorInput& mul,
                                               const ValidGeneratorInput& add, Design design)
    : AudioGenerator(1),
      _input(input.resolved()),
      _freq(freq.resolved()),
      _second(second.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _secondIsGenerator(_second.isGenerator()),
      _design(design),
      _mulAdd(mul, add) {}

BlockResult TwoPoleResonatorFilter::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Returns before any input is pulled, leaving the state and the cached design alone.
    if (count < 1) return _result.view();
    double* out = _result.channel(0);
    // The input into the output first (zeros past a short pull): the section runs in place.
    _input.readAllowingShortPull(graph, count, true).copyChannel(0, out);
    const double sr = graph.engine->sampleRate();
    if (!_freqIsGenerator && !_secondIsGenerator) {
        const double freq = _freq.floatValue(graph);
        const double second = _second.floatValue(graph);
        // A NaN never equals itself, so it designs every time.
        if (!(freq == _prevFreq && second == _prevSecond && sr == _prevSampleRate)) {
            _cached = _design(freq, second, sr);
            _prevFreq = freq;
            _prevSecond = second;
            _prevSampleRate = sr;
            ++_designs;
        }
        runTwoPoleSection(out, out, count, _cached, _y1, _y2);
    } else {
        // One generator is enough to come here; the other parameter then has equal ends. This
        // route designs twice per block and touches neither the cache nor its count.
        const BlockEnds freq = blockEnds(_freq, _freqIsGenerator, graph, count);
        const BlockEnds second = blockEnds(_second, _secondIsGenerator, graph, count);
        runTwoPoleSection(out, out, count, _design(freq.start, second.start, sr), _design(freq.end, second.end, sr),
                          _y1, _y2);
    }
    // Applied once per block to the carried state only; the samples already written stay as they
    // are.
    _y1 = flushedState(_y1);
    _y2 = flushedState(_y2);
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
