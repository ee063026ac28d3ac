/*
 * Plays a triggered string sample by sample. A trigger that rises from 0 or below to above 0
 * starts a countdown of one whole delay line; while it runs the exciter is written into the loop,
 * and afterwards the loop feeds back its own output. The countdown and the last trigger value are
 * members, so a refill can span several pulls.
 */
#include "BrellinSynth/Generators/Strings/KarplusStrong.h"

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

    double* out = _result.channel(0);
    for (int i = 0; i < count; ++i) {
        const double t = trigger[i];
        // A trigger held above 0 fires once; a new rise during a refill restarts the full count.
        if (_prevTrigger <= 0.0 && t > 0.0) _refillRemaining = _loop.lineLength();
        _prevTrigger = t;

        const bool excite = _refillRemaining >= 1;
        if (excite) --_refillRemaining;
        // The output is read from the line even while exciting, so the exciter is heard one delay
        // later.
        out[i] = _loop.step(exciter[i], excite, freq[i], feedback[i], coef[i]);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::KarplusStrong
