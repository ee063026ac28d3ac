/*
 * Sums overlapping decaying sine grains into one formant voice. computeSamples bounds the inputs
 * and turns them into per-sample steps, then for each sample advances the hop counter, calls
 * startGrain when a glottal period has passed, and lets renderSample add up the live grains and
 * drop the finished ones. Both methods share _activeIndices, a permutation of the slot numbers
 * whose first _activeCount entries are the live grains.
 */
#include "BrellinSynth/Generators/Grains/FormantGrain.h"

#include "BrellinSynth/Graph/GraphEngine.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace brellin::FormantGrain {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double halfPi = std::numbers::pi / 2.0;
// Where an attack ends. The summed phase lands a hair short of pi / 2 when
// half a formant period is a whole number of samples, which would add a
// sample to the attack; the margin is far above that rounding and far below
// any step.
constexpr double riseEnd = halfPi * (1.0 - 1e-9);

}  // namespace

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _glottalFrequency(p.glottalFrequency.resolved()),
      _formantFrequency(p.formantFrequency.resolved()),
      _bandwidth(p.bandwidth.resolved()),
      _octaviation(p.octaviation.resolved()),
      _amplitude(p.amplitude.resolved()),
      _mulAdd(p.mul, p.add) {
    // Every slot number must appear exactly once; later changes only swap entries or move the live
    // count, which keeps it so.
    for (int i = 0; i < capacity; ++i) _activeIndices[static_cast<std::size_t>(i)] = i;
}

void Audio::startGrain(const BlockSettings& block) {
    // The parity is taken before the count goes up, so the first grain is positive and the second
    // negative. The count also runs while alternation is off.
    const double sign = block.alternate && (_glottalCount & 1u) != 0 ? -1.0 : 1.0;
    FOFGrainState* g;
    if (_activeCount < capacity) {
        // The entry just past the live ones names a free slot.
        g = &_grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(_activeCount)])];
        ++_activeCount;
    } else {
        // The oldest grain gives up its slot where it stands in the list.
        g = &_grains[static_cast<std::size_t>(_activeIndices[0])];
        // The list is not in order of age, because removal moves the last grain into the gap, so
        // the smallest spawnTick has to be searched for.
        for (int j = 1; j < _activeCount; ++j) {
            FOFGrainState& other = _grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(j)])];
            if (other.spawnTick < g->spawnTick) g = &other;
        }
    }
    g->isActive = true;
    g->sinePhase = 0.0;
    g->sinePhaseInc = block.sinePhaseInc;
    g->windowPhase = 0.0;
    g->windowPhaseInc = block.windowPhaseInc;
    g->inRise = true;
    g->decayGain = 1.0;
    g->decayFactor = block.decayFactor;
    g->amplitude = sign * block.amplitude;
    ++_glottalCount;
    ++_grainSpawnTick;
    g->spawnTick = _grainSpawnTick;
}

double Audio::renderSample() {
    double sum = 0.0;
    int j = 0;
    while (j < _activeCount) {
        FOFGrainState& g = _grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(j)])];
        double e;
        if (g.inRise) {
            // Squared sine climbs from 0 to 1 as the phase goes from 0 to pi / 2. A 500 Hz formant
            // at 48000 Hz steps by pi / 96, so the attack takes 48 samples, half a formant period.
            const double s = std::sin(g.windowPhase);
            e = s * s;
            g.windowPhase += g.windowPhaseInc;
            if (g.windowPhase >= riseEnd) {
                g.inRise = false;
                g.decayGain = 1.0;
            }
        } else {
            e = g.decayGain;
            g.decayGain *= g.decayFactor;
            // The gain for this sample is already in e, so a grain that ends here still sounds
            // once more before it is removed.
            if (g.decayGain < silentGain) g.isActive = false;
        }
        sum += g.amplitude * std::sin(g.sinePhase) * e;
        g.sinePhase += g.sinePhaseInc;
        // The formant has no limit at the sample rate, so one step may span many turns;
        // subtracting 2 pi once would not be enough.
        if (g.sinePhase >= twoPi) g.sinePhase = std::fmod(g.sinePhase, twoPi);
        if (g.isActive) {
            ++j;
            continue;
        }
        // j stays put after a removal: the grain swapped into its place has not been rendered for
        // this sample yet.
        --_activeCount;
        if (j != _activeCount)
            std::swap(_activeIndices[static_cast<std::size_t>(j)], _activeIndices[static_cast<std::size_t>(_activeCount)]);
    }
    return sum;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double sr = graph.engine->sampleRate();
    double f0 = _glottalFrequency.floatValue(graph);
    double formant = _formantFrequency.floatValue(graph);
    double bandwidth = _bandwidth.floatValue(graph);
    const double amplitude = _amplitude.floatValue(graph);
    const double octaviation = _octaviation.floatValue(graph);
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also
    // takes the lower limit.
    if (!(f0 >= lowestGlottalFrequency)) f0 = lowestGlottalFrequency;
    // Keeps the period at one sample or more, since at most one grain can start per sample.
    if (f0 > sr) f0 = sr;
    if (!(bandwidth >= 1.0)) bandwidth = 1.0;
    BlockSettings block{};
    // At 80 Hz and 48000 Hz the factor is about 0.99478, and the gain falls below silentGain after
    // some 1760 samples, 37 ms.
    block.decayFactor = std::exp(-std::numbers::pi * bandwidth / sr);
    if (!(formant >= 1.0)) formant = 1.0;
    // An infinite formant would make an infinite phase, whose sine is NaN.
    if (formant > std::numeric_limits<double>::max() / 8.0) formant = std::numeric_limits<double>::max() / 8.0;
    block.sinePhaseInc = twoPi * formant / sr;
    // Half the sine's step, so the window reaches pi / 2 just as the sine reaches pi.
    block.windowPhaseInc = std::numbers::pi * formant / sr;
    block.period = sr / f0;
    block.amplitude = std::isfinite(amplitude) ? amplitude : 0.0;
    // Only whether k = round(O) is above 0 matters; no integer is formed.
    block.alternate = std::isfinite(octaviation) && std::round(octaviation) > 0.0;

    double* out = _result.channel(0);
    for (int i = 0; i < count; ++i) {
        // The very first sample starts a grain at once instead of waiting out a period.
        if (!_hasTriggeredFirst) {
            _hasTriggeredFirst = true;
            _hopCounter = 0.0;
            startGrain(block);
        } else {
            _hopCounter += 1.0;
            if (_hopCounter >= block.period) {
                // Keeping the remainder preserves the pitch on average. At 110 Hz and 48000 Hz the
                // period is 436.36 samples: the first hop takes 437 and leaves 0.64, so the next
                // takes 436.
                _hopCounter -= block.period;
                startGrain(block);
            }
        }
        out[i] = renderSample();
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::FormantGrain
