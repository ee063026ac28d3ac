/*
 * Normalises breakpoints into levels with exactly one duration and one curve per segment, then
 * evaluates them by time. Even breakpoints are first turned into ordinary ones, so both forms pass
 * through the same padding and node checks. Evaluation relies on those equal lengths when it
 * indexes the vectors.
 */
#include "BrellinSynth/Envelopes/Envelope.h"

#include "BrellinSynth/Envelopes/EnvelopeSegmentCurve.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace brellin {

namespace {

// Four levels over 1.5 seconds give three segments of 0.5 each. With fewer than two levels there
// is no segment to divide by, so the duration is dropped.
Envelope::Breakpoints spreadEvenly(Envelope::EvenBreakpoints&& even) {
    std::vector<double> durations;
    if (even.levels.size() >= 2) {
        const std::size_t segments = even.levels.size() - 1;
        durations.assign(segments, even.duration / static_cast<double>(segments));
    }
    return Envelope::Breakpoints{std::move(even.levels), std::move(durations), std::move(even.curves),
                                 even.loopNode, even.releaseNode};
}

}  // namespace

Envelope::Envelope(EvenBreakpoints breakpoints) : Envelope(spreadEvenly(std::move(breakpoints))) {}

Envelope::Envelope(Breakpoints breakpoints)
    : _levels(std::move(breakpoints.levels)),
      _durations(std::move(breakpoints.durations)),
      _curves(std::move(breakpoints.curves)) {
    const std::size_t segments = _levels.empty() ? 0 : _levels.size() - 1;
    // Three levels with the single duration 0.5 become durations 0.5 and 0: the second segment is
    // an instant jump. The total is summed only after this, so surplus durations do not count.
    _durations.resize(segments, 0.0);
    _curves.resize(segments, EnvelopeCurve::lin);
    for (double duration : _durations) _totalDuration += duration;

    const auto segmentCount = static_cast<std::int64_t>(segments);
    const std::optional<std::int64_t> releaseNode = breakpoints.releaseNode;
    if (releaseNode && *releaseNode >= 1 && *releaseNode <= segmentCount)
        _releaseNode = releaseNode;
    // A loop must restart strictly before the segment that ends on the
    // release node, or it would loop onto the very node it holds at.
    const std::optional<std::int64_t> loopNode = breakpoints.loopNode;
    // With a release node of 3, loop nodes 0 and 1 are kept and 2 is dropped. The release node
    // must be settled first, since this test reads the accepted one.
    if (loopNode && *loopNode >= 0 && *loopNode < segmentCount && (!_releaseNode || *loopNode < *_releaseNode - 1))
        _loopNode = loopNode;
}

double Envelope::valueAtTime(double time) const {
    if (_levels.empty())
        return 0.0;
    if (_levels.size() == 1 || time <= 0.0)
        return _levels.front();
    if (time >= _totalDuration)
        return _levels.back();

    const std::size_t last = _durations.size() - 1;
    double segmentStart = 0.0;
    std::size_t segment = 0;
    double fraction = 1.0;
    // For levels 0, 1, 0 with linear durations 1 and 2, time 2 passes segment 0, then lands in
    // segment 1 at fraction (2 - 1) / 2, giving 0.5. The test for the last segment keeps the index
    // in range.
    for (;; ++segment) {
        const double duration = _durations[segment];
        fraction = duration > 0.0 ? std::min((time - segmentStart) / duration, 1.0) : 1.0;
        if (time < segmentStart + duration || segment == last)
            break;
        segmentStart += duration;
    }
    const double start = _levels[segment];
    return EnvelopeSegmentCurve(_curves[segment]).value(start, _levels[segment + 1] - start, fraction);
}

double Envelope::compute(std::int64_t, double timestamp) const {
    return valueAtTime(timestamp);
}

}  // namespace brellin
