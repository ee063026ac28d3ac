#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"

namespace brellin::KarplusStrong {

Audio::Audio(const Parameters& p)
    : AudioGenerator(1),
      _exciter(p.exciter.resolved()),
      _exciterIsGenerator(_exciter.isGenerator()),
      _trigger(p.trigger.resolved()),
      _triggerIsGenerator(_trigger.isGenerator()),
      _freq(p.freq.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _feedback(p.feedback.resolved()),
      _feedbackIsGenerator(_feedback.isGenerator()),
      _coef(p.coef.resolved()),
      _coefIsGenerator(_coef.isGenerator()),
      _loop(p.sampleRate, p.maxDelay),
      _mulAdd(p.mul, p.add) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const strings::SampleReader exciter(_exciter, _exciterIsGenerator, graph, count);
    const strings::SampleReader trigger(_trigger, _triggerIsGenerator, graph, count);
    const strings::SampleReader freq(_freq, _freqIsGenerator, graph, count);
    const strings::SampleReader feedback(_feedback, _feedbackIsGenerator, graph, count);
    const strings::SampleReader coef(_coef, _coefIsGenerator, graph, count);

    const std::int64_t length = _loop.lineLength();
    double previousTrigger = _prevTrigger;
    std::int64_t remaining = _refillRemaining;
    _loop.render(_result.channel(0), count, exciter, freq, feedback, coef, [&](int i) {
        const double t = trigger[i];
        if (previousTrigger <= 0.0 && t > 0.0) remaining = length;  // NaN on either side is no rise
        previousTrigger = t;
        if (remaining < 1) return false;
        --remaining;
        return true;
    });
    _prevTrigger = previousTrigger;
    _refillRemaining = remaining;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::KarplusStrong
