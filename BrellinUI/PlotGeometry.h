#pragma once
// Where the envelope and scatter plots draw, apart from any widget: the
// value range, the vertical position of a value, an envelope segment's phase
// and step count, and the whole drawing of each plot as lines and points.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {
class Envelope;
}

namespace brellin::ui {

struct PlotRange {
    double low = 0.0;
    double high = 1.0;
};

struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PlotPoint&, const PlotPoint&) = default;
};

/// 0...1 for no values; otherwise the smallest to the largest value with a
/// margin of a tenth of their spread (at least 1e-7) on each side.
PlotRange fittedRange(const std::vector<double>& values);

/// Height `height` spans the range, its largest value at the top; a range of
/// one value puts everything at mid-height.
double plotY(double value, PlotRange range, double height);

enum class EnvelopePhase { attack, loop, release };

/// Attack before the loop node, loop from it up to the release node (only
/// the segment that starts at the loop node without one), release from the
/// release node on.
EnvelopePhase envelopePhase(std::int64_t segment, std::optional<std::int64_t> loopNode,
                            std::optional<std::int64_t> releaseNode);

/// About two steps per pixel of width: 2 w rounded up; 0 for a width that is
/// not a positive number.
int envelopeStepBudget(double width);

/// A segment's share of the budget by its duration, rounded up, at least 2
/// and at most the budget (never below 2); a share that is not a number (a
/// duration or a total that is not finite) is 2.
int envelopeSegmentSteps(double duration, double totalDuration, int budget);

struct EnvelopePlot {
    struct Segment {
        EnvelopePhase phase = EnvelopePhase::attack;
        std::vector<PlotPoint> points;
    };

    /// Set when the envelope is drawn as one flat line at this height: no
    /// segments, or a total duration that is not a positive finite number.
    std::optional<double> flatY;
    /// One guide line per level, in order.
    std::vector<double> guideYs;
    std::vector<Segment> segments;
    /// Where the dashed loop and release marks stand.
    std::optional<double> loopX;
    std::optional<double> releaseX;
};

EnvelopePlot envelopePlot(const Envelope& envelope, double width, double height);

struct ScatterPlot {
    std::optional<double> zeroY;
    /// Dot centres, in sample order.
    std::vector<PlotPoint> dots;
};

/// `range` when given, else fitted to the samples. One sample sits at the
/// centre whatever its value; more spread from the left edge to the right.
ScatterPlot scatterPlot(const std::vector<double>& samples, std::optional<PlotRange> range, bool showZeroLine,
                        double width, double height);

}  // namespace brellin::ui
