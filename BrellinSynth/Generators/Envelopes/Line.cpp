/*
 * Counts samples against a length in samples, asks the derived class for the value at the fraction
 * reached, and ramps the block from the last target to it. The done action follows once the block
 * is written, so the arrival block is heard in full before the line holds, asks to be freed or
 * starts again.
 */
#include "BrellinSynth/Generators/Envelopes/Line.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <string>

namespace brellin {

LineBase::LineBase(const LineParameters& parameters, const char* name)
    : BlockRateControlGenerator(1, parameters.start),
      _start(parameters.start),
      _end(parameters.end),
      _dur(parameters.dur),
      _doneAction(parameters.doneAction),
      _mulAdd(parameters.mul, parameters.add),
      _rampTarget(parameters.start) {
    // Written so that a NaN duration fails too.
    platform::precondition(parameters.dur >= 0.0, (std::string(name) + ": dur must be 0 or more").c_str());
}

BlockResult LineBase::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (!_durInitialized) {
        // The sample rate is known only through the graph, so the duration is converted at the
        // first compute and then kept.
        _durSamples = _dur * graph.engine->sampleRate();
        _durInitialized = true;
    }
    double value = _end;
    bool arrives = false;
    if (!_isDone) {
        if (_durSamples <= 0.0) {
            arrives = true;
        } else {
            _pos += count;
            // For 480 samples in blocks of 256, the fractions are 256 / 480 = 0.533, then 512 /
            // 480 cut to 1, which arrives.
            const double fraction = std::min(1.0, static_cast<double>(_pos) / _durSamples);
            // The arrival block ends on the curve's own value at 1.
            value = valueAt(fraction);
            arrives = fraction >= 1.0;
        }
    }
    const double from = _rampTarget;
    _rampTarget = value;
    // An empty block applies no done action: a line of zero duration arrives at the first block
    // that has samples.
    if (count < 1) return finish(graph, count);
    _previousOutputValue = fillRampedResult(_result.view(), from, value, _mulAdd, graph, count);
    if (arrives) {
        switch (_doneAction) {
            case DoneAction::freeNode:
                // The release pairs with the acquire in isDone(), which another thread calls.
                _needsFree.store(true, std::memory_order_release);
                [[fallthrough]];
            case DoneAction::nothing:
                _isDone = true;
                break;
            case DoneAction::loop:
                // Samples beyond the arrival are not carried over: each pass starts on a block
                // boundary, and the ramp begins at the start value instead of sliding back from
                // the end.
                _pos = 0;
                _isDone = false;
                _rampTarget = _start;
                break;
        }
    }
    return finish(graph, count);
}

namespace Line {

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto line = std::make_shared<Control>(Passkey(), parameters);
    registerAutoFreeProbe(line, parameters.doneAction);
    return line;
}

}  // namespace Line
}  // namespace brellin
