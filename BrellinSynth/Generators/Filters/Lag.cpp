#include "BrellinSynth/Generators/Filters/Lag.h"

#include "BrellinSynth/Generators/Filters/SmootherSupport.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace brellin::Lag {

using namespace smoothing;

Base::Base(const Parameters& parameters)
    : _input(parameters.in.resolved()),
      _time(parameters.time.resolved()),
      _timeIsGenerator(_time.isGenerator()),
      _mulAdd(parameters.mul, parameters.add) {}

Audio::Audio(const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const SignalSamples x(_input, graph, count);
    FactorTrack factor(_time, _timeIsGenerator, graph, count);
    double* out = _result.channel(0);
    double y = _y1;
    // A step that gives back the state's own bits does so again while the
    // input and time hold: a lag at rest fills the rest of its block.
    bool mayRest = true;
    for (int i = 0; i < count; ++i) {
        const double c = factor.at(i);
        const double next = (1.0 - c) * x.at(i) + c * y;
        out[i] = next;
        if (mayRest && std::bit_cast<std::uint64_t>(next) == std::bit_cast<std::uint64_t>(y)) {
            mayRest = false;
            if (x.holdsFrom(i, count) && factor.holdsFrom(i, count)) {
                std::fill(out + i + 1, out + count, next);
                break;
            }
        }
        y = next;
    }
    _y1 = flushed(y);
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double c = sixtyDecibelFactor(_time.floatValue(graph), controlStepsPerSecond(graph));
    const double y = (1.0 - c) * _input.floatValue(graph) + c * _y1;
    _y1 = flushed(y);
    // A generator in the stage gives other samples each block, so only a
    // constant stage lets a block written before stand.
    const bool constantStage = !_mulAdd.mulIsGenerator() && !_mulAdd.addIsGenerator();
    if (constantStage && count == _writtenCount &&
        std::bit_cast<std::uint64_t>(y) == std::bit_cast<std::uint64_t>(_writtenValue)) {
        _previousOutputValue = _result.channel(0)[count - 1];
        return finish(graph, count);
    }
    fillHeldResult(_result.view(), y, _previousOutputValue, _mulAdd, graph, count);
    _writtenValue = y;
    _writtenCount = constantStage ? count : 0;
    return finish(graph, count);
}

}  // namespace brellin::Lag
