/*
 * Converts an envelope or a row of samples into points and line positions within a given width and
 * height, leaving the painting to its caller. Values become heights through a PlotRange and plotY,
 * while times or sample indices are spread over the width. envelopePlot shares out a budget of
 * steps among the segments by duration, samples the envelope at each step and marks each segment
 * with its phase. Input that would lead to a division by zero is answered early with a flat line,
 * a centred dot or an empty plot.
 */
#include "BrellinUI/PlotGeometry.h"

#include "BrellinSynth/Envelopes/Envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brellin::ui {

// Adds a tenth of the span at each end, so 0 to 10 becomes -1 to 11. The tiny least span keeps
// equal values of ordinary size from giving a range of no height.
PlotRange fittedRange(const std::vector<double>& values) {
    if (values.empty()) return {0.0, 1.0};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double margin = 0.1 * std::max(*high - *low, 0.000001);
    return {*low - margin, *high + margin};
}

double plotY(double value, PlotRange range, double height) {
    // Avoids dividing by zero. Equal values can still get here from fittedRange when they are so
    // large that its margin is lost in rounding.
    if (range.low == range.high) return height / 2.0;
    // Inverted because y grows downwards: 2.5 in a range of 0 to 10 at height 200 gives 150. A
    // value outside the range lands outside the height, as nothing holds it in.
    return height * (1.0 - (value - range.low) / (range.high - range.low));
}

// Release is tested first and so wins over the loop. With loop node 1 and release node 3, segment
// 0 is attack, 1 and 2 are loop, and 3 onwards is release. With a loop node alone, just the
// segment starting there is loop, and later ones count as attack.
EnvelopePhase envelopePhase(std::int64_t segment, std::optional<std::int64_t> loopNode,
                            std::optional<std::int64_t> releaseNode) {
    if (releaseNode && segment >= *releaseNode) return EnvelopePhase::release;
    if (loopNode) {
        if (releaseNode) return segment >= *loopNode ? EnvelopePhase::loop : EnvelopePhase::attack;
        return segment == *loopNode ? EnvelopePhase::loop : EnvelopePhase::attack;
    }
    return EnvelopePhase::attack;
}

// Allows two steps per unit of width, so 300 gives 600. A NaN or non-positive width gives 0, and
// the upper limit is applied before the cast, which cannot hold larger values.
int envelopeStepBudget(double width) {
    const double steps = std::ceil(2.0 * width);
    if (!(steps > 0.0)) return 0;
    return steps >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(steps);
}

// A segment gets its share of the budget, rounded up and never under 2: 0.5 of a total of 2.0 with
// a budget of 600 gives 150.
int envelopeSegmentSteps(double duration, double totalDuration, int budget) {
    const int most = std::max(budget, 2);
    const double steps = std::ceil(duration / totalDuration * budget);
    // A NaN fails both comparisons and stays at 2, as a short segment does.
    if (!(steps >= 3.0)) return 2;
    return steps >= most ? most : static_cast<int>(steps);
}

EnvelopePlot envelopePlot(const Envelope& envelope, double width, double height) {
    EnvelopePlot plot;
    const std::vector<double>& levels = envelope.levels();
    const PlotRange range = fittedRange(levels);
    const double total = envelope.totalDuration();
    const std::int64_t segments = envelope.segmentCount();
    // Without a positive, finite total, times cannot be scaled to the width, so only flatY is set,
    // at the first level or at 0 when there are none.
    if (segments <= 0 || !(total > 0.0) || !std::isfinite(total)) {
        plot.flatY = plotY(levels.empty() ? 0.0 : levels.front(), range, height);
        return plot;
    }

    const std::vector<double>& durations = envelope.durations();
    // Holds one more entry than there are segments: durations 1 and 2 give 0, 1 and 3.
    std::vector<double> nodeTimes{0.0};
    for (std::int64_t i = 0; i < segments; ++i)
        nodeTimes.push_back(nodeTimes.back() + durations[static_cast<std::size_t>(i)]);
    const auto x = [&](double t) { return t / total * width; };
    const int budget = envelopeStepBudget(width);

    for (const double level : levels) plot.guideYs.push_back(plotY(level, range, height));
    plot.segments.reserve(static_cast<std::size_t>(segments));
    for (std::int64_t i = 0; i < segments; ++i) {
        const double t0 = nodeTimes[static_cast<std::size_t>(i)];
        const double dt = nodeTimes[static_cast<std::size_t>(i + 1)] - t0;
        const int steps = envelopeSegmentSteps(dt, total, budget);
        EnvelopePlot::Segment segment{envelopePhase(i, envelope.loopNode(), envelope.releaseNode()), {}};
        segment.points.reserve(static_cast<std::size_t>(steps) + 1);
        // Each segment holds both its end points, so neighbours repeat the node they share and can
        // be drawn separately without a gap.
        segment.points.push_back({x(t0), plotY(envelope.valueAtTime(t0), range, height)});
        for (int j = 1; j <= steps; ++j) {
            // Counted from the segment's start each time, so rounding errors do not add up over
            // the steps.
            const double t = t0 + j * dt / steps;
            segment.points.push_back({x(t), plotY(envelope.valueAtTime(t), range, height)});
        }
        plot.segments.push_back(std::move(segment));
    }
    // The envelope keeps its nodes within its node times; one that were not
    // would have no place to stand.
    const auto nodeX = [&](std::optional<std::int64_t> node) -> std::optional<double> {
        // An index equal to the segment count is valid, as it names the end of the last segment.
        if (!node || *node < 0 || *node > segments) return std::nullopt;
        return x(nodeTimes[static_cast<std::size_t>(*node)]);
    };
    plot.loopX = nodeX(envelope.loopNode());
    plot.releaseX = nodeX(envelope.releaseNode());
    return plot;
}

ScatterPlot scatterPlot(const std::vector<double>& samples, std::optional<PlotRange> range, bool showZeroLine,
                        double width, double height) {
    ScatterPlot plot;
    if (samples.empty()) return plot;
    const PlotRange used = range ? *range : fittedRange(samples);
    // The line is left out when 0 is outside the range, and also for a reversed range, which
    // cannot pass both tests.
    if (showZeroLine && used.low <= 0.0 && 0.0 <= used.high) plot.zeroY = plotY(0.0, used, height);
    // A single sample has no spacing and would divide by zero below, so it sits in the centre
    // whatever its value or the range.
    if (samples.size() == 1) {
        plot.dots.push_back({width / 2.0, height / 2.0});
        return plot;
    }
    plot.dots.reserve(samples.size());
    // Dividing by the last index puts the outer dots on the edges: five samples across 200 stand
    // at 0, 50, 100, 150 and 200.
    const double last = static_cast<double>(samples.size() - 1);
    for (std::size_t i = 0; i < samples.size(); ++i)
        plot.dots.push_back({static_cast<double>(i) / last * width, plotY(samples[i], used, height)});
    return plot;
}

}  // namespace brellin::ui
