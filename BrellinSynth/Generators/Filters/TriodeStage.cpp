#include "BrellinSynth/Generators/Filters/TriodeStage.h"

#include "BrellinSynth/Generators/Math/InlineTanh.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

// inlineTanhLanes's templates are instantiated at the end of this file, past
// the header's own silencing; they are inline, so the registers a vector
// argument would travel in never matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brellin {

namespace {

int checkedFactor(int factor) {
    platform::precondition(factor == 2 || factor == 4, "TriodeStage: the oversampling factor must be 2 or 4");
    return factor;
}

/// The curve over a chunk, in place: four samples to a vector, the last few
/// one at a time, each giving the same bits either way. A wider-vector version
/// where the processor has one; the default build stays portable.
__attribute__((target_clones("avx2", "default"))) void shapeChunk(double* samples, int count, double drive,
                                                                   double bias, double rest) {
    constexpr int lanes = sizeof(DoubleLanes) / sizeof(double);
    int i = 0;
    for (; i + lanes <= count; i += lanes) {
        DoubleLanes v;
        std::memcpy(&v, samples + i, sizeof v);
        v = v * drive + bias;
        inlineTanhLanes(v);
        v -= rest;
        std::memcpy(samples + i, &v, sizeof v);
    }
    for (; i < count; ++i) samples[i] = inlineTanh(samples[i] * drive + bias) - rest;
}

}  // namespace

TriodeStage::TriodeStage(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _driveInput(parameters.drive.resolved()),
      _biasInput(parameters.bias.resolved()),
      _driveIsGenerator(_driveInput.isGenerator()),
      _biasIsGenerator(_biasInput.isGenerator()),
      _oversampleFactor(checkedFactor(parameters.oversample)) {}

BlockResult TriodeStage::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double drive = lastGeneratorSampleOrFloat(_driveInput, _driveIsGenerator, graph, count);
    const double bias = lastGeneratorSampleOrFloat(_biasInput, _biasIsGenerator, graph, count);

    const double sampleRate = graph.engine->sampleRate();
    if (!(sampleRate == _cachedCouplingSampleRate)) {  // NaN on either side recomputes too
        _cachedCouplingPole = std::exp(-2.0 * std::numbers::pi * couplingCornerHz / sampleRate);
        _cachedCouplingSampleRate = sampleRate;
    }

    double* out = _result.channel(0);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }
    const int held = std::min(count, in.pulled.length);
    if (_oversampleFactor == 4)
        shapeAndCouple<4>(x, held, out, count, drive, bias);
    else
        shapeAndCouple<2>(x, held, out, count, drive, bias);
    return finish(graph, count);
}

template <int Factor>
void TriodeStage::shapeAndCouple(const double* x, int held, double* out, int count, double drive, double bias) {
    // Offset by the curve's value at rest, so that silence stays silent.
    const double rest = inlineTanh(bias);
    const double pole = _cachedCouplingPole;
    double x1 = _dcX1;
    double y1 = _dcY1;
    // Per chunk: up by blocks, the curve over every high-rate sample in one
    // vectorised loop, down by blocks, then the recursive coupling filter
    // sample by sample. The pairs' earlier and later samples sit one after
    // the other in `high`, so one call shapes them all.
    constexpr int chunk = 64;
    double padded[chunk];
    double high[chunk * Factor];
    double y[chunk];
    for (int start = 0; start < count; start += chunk) {
        const int n = std::min(chunk, count - start);
        const double* in = x + start;
        if (start + n > held) {  // past a short pull the input reads as 0
            const int present = std::clamp(held - start, 0, n);
            std::copy_n(x + start, present, padded);
            std::fill(padded + present, padded + n, 0.0);
            in = padded;
        }
        const int pairs = n * Factor / 2;
        double* earlier = high;
        double* later = high + pairs;
        if constexpr (Factor == 4)
            _upsampler4x.processBlock(in, n, earlier, later);
        else
            _upsampler2x.processBlock(in, n, earlier, later);
        shapeChunk(high, 2 * pairs, drive, bias, rest);
        if constexpr (Factor == 4)
            _downsampler4x.processBlock(earlier, later, n, y);
        else
            _downsampler2x.processBlock(earlier, later, n, y);
        for (int i = 0; i < n; ++i) {
            double coupled = pole * y1 + (y[i] - x1);
            if (std::fabs(coupled) < 1e-30) coupled = 0.0;
            out[start + i] = coupled;
            y1 = coupled;
            x1 = y[i];
        }
    }
    _dcX1 = x1;
    _dcY1 = y1;
}

}  // namespace brellin
