#pragma once
// A breakpoint envelope: levels joined by segments, each with a duration in
// seconds and a curve, optionally with a loop node and a release node. An
// immutable value made and evaluated on the control side; the audio thread
// gets it packed into an `EnvelopePacket`.
//
//   Envelope adsr(Envelope::Breakpoints{.levels = {0, 1, 0.6, 0},
//                                       .durations = {0.01, 0.1, 0.5},
//                                       .curves = {EnvelopeCurve::lin, -4.0, -4.0},
//                                       .releaseNode = 2});
//
// Making an envelope never fails: durations and curves are cut or padded to
// one per segment and nodes that cannot apply are dropped.
#include "BrellinSynth/Envelopes/EnvelopeCurve.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

class Envelope {
public:
    /// One duration per segment.
    struct Breakpoints {
        std::vector<double> levels{};
        std::vector<double> durations{};
        /// Missing curves are `lin`. A vector of doubles converts element-wise
        /// into custom curves: `{curves.begin(), curves.end()}`.
        std::vector<EnvelopeCurve> curves{};
        std::optional<std::int64_t> loopNode{};
        std::optional<std::int64_t> releaseNode{};
    };

    /// One total duration shared equally by the segments.
    struct EvenBreakpoints {
        std::vector<double> levels{};
        double duration = 0.0;
        std::vector<EnvelopeCurve> curves{};
        std::optional<std::int64_t> loopNode{};
        std::optional<std::int64_t> releaseNode{};
    };

    /// No levels: evaluates to 0 everywhere.
    Envelope() = default;
    explicit Envelope(Breakpoints breakpoints);
    explicit Envelope(EvenBreakpoints breakpoints);

    /// Levels count - 1, or 0 without levels.
    std::int64_t segmentCount() const { return static_cast<std::int64_t>(_durations.size()); }
    const std::vector<double>& levels() const { return _levels; }
    const std::vector<double>& durations() const { return _durations; }
    const std::vector<EnvelopeCurve>& curves() const { return _curves; }
    double totalDuration() const { return _totalDuration; }
    /// Present only in 0 ... segmentCount - 1, and below releaseNode - 1 when
    /// there is a release node.
    std::optional<std::int64_t> loopNode() const { return _loopNode; }
    /// Present only in 1 ... segmentCount.
    std::optional<std::int64_t> releaseNode() const { return _releaseNode; }

    /// The level `time` seconds after the start: the first level up to 0, the
    /// last from `totalDuration` on. Loop and release nodes play no part.
    double valueAtTime(double time) const;
    /// As a timed value source: the level at `timestamp`; the event index is
    /// not used.
    double compute(std::int64_t index, double timestamp) const;

private:
    std::vector<double> _levels;
    std::vector<double> _durations;
    std::vector<EnvelopeCurve> _curves;
    double _totalDuration = 0.0;
    std::optional<std::int64_t> _loopNode;
    std::optional<std::int64_t> _releaseNode;
};

}  // namespace brellin
