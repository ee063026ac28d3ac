#include "BrellinSynth/Generators/Triggers/Stepper.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <limits>
#include <string>

namespace brellin::Stepper {
namespace {

using Wide = __int128;

std::int64_t checkedSpan(const Parameters& p) {
    const Wide span = static_cast<Wide>(p.max) - static_cast<Wide>(p.min) + 1;
    if (p.max < p.min || span > std::numeric_limits<std::int64_t>::max())
        platform::preconditionFailure("Stepper: min " + std::to_string(p.min) + " and max " + std::to_string(p.max) +
                                      (p.max < p.min ? " are the wrong way round"
                                                     : " span more values than a signed 64-bit integer holds"));
    return static_cast<std::int64_t>(span);
}

/// `step` mod `span`, in 0...span - 1 also for a negative step.
std::int64_t reducedStep(std::int64_t step, std::int64_t span) {
    const std::int64_t r = step % span;
    return r < 0 ? r + span : r;
}

}  // namespace

Base::Base(const Parameters& parameters)
    : _trigInput(parameters.trigger.resolved()),
      _resetInput(parameters.reset.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _min(parameters.min),
      _span(checkedSpan(parameters)),
      _step(reducedStep(parameters.step, _span)),
      _resetval(std::clamp(parameters.resetValue, parameters.min, parameters.max)),
      _value(_resetval) {}

double Base::run(const SynthGraph& graph, int count, double* out) {
    const double* t = triggers::pulledOrSilence(_trigInput, graph, count);
    const double* r = triggers::pulledOrSilence(_resetInput, graph, count);
    std::int64_t value = _value;
    // Locals, so the compiler keeps them in registers across the stores to `out`.
    triggers::EdgeDetector trigEdges = _trigEdges;
    triggers::EdgeDetector resetEdges = _resetEdges;
    for (int i = 0; i < count; ++i) {
        if (resetEdges.rises(r[i])) value = _resetval;
        if (trigEdges.rises(t[i])) {
            // Both terms lie in 0...span - 1, so one subtraction wraps the
            // sum; it may pass the 64-bit range on the way.
            Wide offset = static_cast<Wide>(value - _min) + _step;
            if (offset >= _span) offset -= _span;
            value = _min + static_cast<std::int64_t>(offset);
        }
        out[i] = static_cast<double>(value);
    }
    _trigEdges = trigEdges;
    _resetEdges = resetEdges;
    _value = value;
    return static_cast<double>(value);
}

}  // namespace brellin::Stepper
