/*
 * Plucks a string by turning rising triggers into refill runs for the string loop. The callback
 * given to render tells it how many samples to go on for and whether to write the exciter. The
 * last trigger value and the unfinished refill count are kept between blocks, so a rise on a
 * block's first sample is seen and a refill can span several blocks.
 */
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <algorithm>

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
    // The next rising trigger at or after `from`, `count` when none: a scalar
    // can rise only on the first sample, and past a short pull the zeros never do.
    auto riseFrom = [&](int from, double before) {
        if (from >= count) return count;
        if (trigger.isScalar()) return from == 0 && trigger.at(0) > 0.0 && before <= 0.0 ? 0 : count;
        const int held = std::min(count, trigger.held());
        const int at = nextRisingEdge(trigger.samples(), from, held, before);
        return at < held ? at : count;
    };
    int rise = riseFrom(0, _prevTrigger);
    std::int64_t remaining = _refillRemaining;
    _loop.render(_result.channel(0), count, exciter, freq, feedback, coef, [&](int i) {
        // A rise during a refill starts the count again.
        if (i == rise) {
            remaining = length;
            // The search goes on from the next sample with this one as its predecessor, so the
            // same rise is not found twice and rise lies beyond i.
            rise = riseFrom(i + 1, trigger[i]);
        }
        const int untilRise = rise - i;
        if (remaining < 1) return strings::StringLoop::ExciteRun{untilRise, false};
        // A run stops at the next rise so that the callback is asked again there. With a line of
        // 2400, a block of 512 and a rise at 100, an idle string gets a run of 100 without
        // exciter, then 412 with it, leaving 1988 for later blocks.
        const auto refill = static_cast<int>(std::min<std::int64_t>(remaining, untilRise));
        remaining -= refill;
        return strings::StringLoop::ExciteRun{refill, true};
    });
    // An empty block has no last sample, so the earlier trigger value stays.
    if (count > 0) _prevTrigger = trigger[count - 1];
    _refillRemaining = remaining;
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::KarplusStrong
