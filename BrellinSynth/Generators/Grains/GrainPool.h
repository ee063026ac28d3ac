#pragma once
// What the grain generators share: a fixed pool of 64 grain records with a
// compact list of the live ones, the sample-counting scheduler that starts a
// grain every hop, the window every grain is read through (a swappable mono
// table, or the engine's shared Hann table when none is set) and the
// equal-power pan of the stereo ones. A member of each grain generator, not a
// generator itself: the generator stores its input, asks the scheduler once a
// sample, fills the slot it is given, and has the pool render its live grains
// with the source read its kind defines.
//
//   _pool.beginBlock(graph);                                  // window swaps land here
//   const GrainLength length = GrainPool::lengthFor(duration, sr, longestSamples, window.size);
//   for (int i = 0; i < count; ++i) {
//       if (_pool.attemptDue()) {
//           _pool.setNextHop(sr, density);
//           if (GrainState* g = _pool.freeSlot()) { ...its source...; _pool.start(*g, length, amp, gains); }
//       }
//       double l = 0.0, r = 0.0;
//       _pool.renderSample(window, [&](GrainState& g) { ...read, advance phase...; return v; }, l, r);
//   }
//
// Every value read while running becomes a length or an index only through
// `saturatedIndex`, so a NaN or an infinity never reaches an integer.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace brellin {

class GraphEngine;

/// One grain. The buffer and live-input grains use `phase`/`phaseInc`,
/// synthesised ones `synthPhase`/`synthPhaseInc`, FM ones the modulator too.
struct GrainState {
    bool isActive = false;
    /// Read position in the grain's source, in frames.
    double phase = 0.0;
    /// Change of `phase` per output sample: the playback rate.
    double phaseInc = 1.0;
    /// Output samples the grain still lasts.
    std::int64_t remaining = 0;
    double amp = 1.0;
    /// Gains into output channels 0 and 1.
    double panGainL = 0.0;
    double panGainR = 0.0;
    /// Position in the window table, in entries, and its change per sample.
    double windowPhase = 0.0;
    double windowInc = 0.0;
    double synthPhase = 0.0;
    double synthPhaseInc = 0.0;
    double modPhase = 0.0;
    double modPhaseInc = 0.0;
    double modIndex = 0.0;
};

/// `value` truncated toward zero and held within lowest ... highest; NaN gives
/// `lowest`. The one way a value read while running becomes a grain length or
/// an index.
inline std::int64_t saturatedIndex(double value, std::int64_t lowest, std::int64_t highest) {
    if (!(value > static_cast<double>(lowest))) return lowest;
    if (!(value < static_cast<double>(highest))) return highest;
    return static_cast<std::int64_t>(value);
}

/// `value` held within lowest ... highest; NaN gives `otherwise`.
inline double heldWithin(double value, double lowest, double highest, double otherwise) {
    if (std::isnan(value)) return otherwise;
    return value < lowest ? lowest : (value > highest ? highest : value);
}

/// `value`, or `otherwise` when it is not finite.
inline double finiteOr(double value, double otherwise) { return std::isfinite(value) ? value : otherwise; }

/// The window a block reads, taken up at its start.
struct GrainWindow {
    const double* samples = nullptr;
    std::int64_t size = 0;
    /// size - 1 when size is a power of two, else -1.
    std::int64_t mask = -1;

    /// The entry at `position` (at or above 0, finite), linearly interpolated:
    /// a power-of-two table wraps both entries, any other wraps the first and
    /// holds the second at its last entry.
    double at(double position) const {
        const auto i = static_cast<std::int64_t>(position);
        const double f = position - static_cast<double>(i);
        double a;
        double b;
        if (mask >= 0) {
            a = samples[i & mask];
            b = samples[(i + 1) & mask];
        } else {
            std::int64_t first = i % size;
            if (first < 0) first += size;
            a = samples[first];
            b = samples[i + 1 < size - 1 ? i + 1 : size - 1];
        }
        return a + (b - a) * f;
    }
};

/// Gains of the equal-power pan law.
struct PanGains {
    double left;
    double right;
};

/// How long a grain lasts and how fast it sweeps its window.
struct GrainLength {
    std::int64_t length;
    double windowInc;
};

class GrainPool {
public:
    static constexpr int capacity = 64;
    /// The shortest grain, seconds.
    static constexpr double minimumDuration = 0.001;
    /// The longest grain of a source that sets no bound of its own, in
    /// samples: over 260 days at 48 kHz, and far from any integer's limit.
    static constexpr std::int64_t longestGrain = std::int64_t{1} << 40;
    /// The smallest density, grains per second: the longest hop.
    static constexpr double minimumDensity = 0.001;

    /// `window` (none: the engine's shared Hann table) must be mono.
    explicit GrainPool(std::shared_ptr<BrellinBuffer> window);

    // ---- Window --------------------------------------------------------------

    /// Any one producer thread. Queues `window` for the next block (none goes
    /// back to the shared Hann table); a window of more than one channel stops
    /// the program. False when 8 swaps already wait: the swap is dropped and
    /// the engine's buffer-slot warning raised; the window in use stays.
    bool swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine);
    /// Render side, at the start of every block: takes up waiting swaps
    /// (retired windows leave by the engine's kill queue) and returns the
    /// window the block reads.
    GrainWindow beginBlock(const SynthGraph& graph) noexcept;
    /// The window set by the last swap taken up; null for the shared Hann table.
    const BrellinBuffer* currentWindow() const noexcept { return _windowSlot.currentBuffer(); }

    /// The grain length for `duration` seconds at `sampleRate`: the duration
    /// raised to 0.001 s (NaN counts as 0.001 s), in samples rounded half away
    /// from zero, at least 1 and at most `longest`; and the step that sweeps a
    /// window of `windowSize` entries once over it.
    static GrainLength lengthFor(double duration, double sampleRate, std::int64_t longest, std::int64_t windowSize);

    /// The equal-power pan of `pan` (-1 channel 0 ... 1 channel 1) moved by
    /// spread x (2u - 1) and held within -1 ... 1; NaN pans to the centre.
    static PanGains pan(double pan, double spread, double u);

    // ---- Scheduler -----------------------------------------------------------

    /// Once a sample: whether a grain start is attempted. The first sample
    /// attempts one; later ones when the hop has passed, keeping its fraction.
    bool attemptDue() noexcept {
        if (!_hasTriggeredFirstGrain) {
            _hasTriggeredFirstGrain = true;
            _hopCounter = 0.0;
            return true;
        }
        _hopCounter += 1.0;
        if (_hopCounter < _nextHopSize) return false;
        _hopCounter -= _nextHopSize;
        return true;
    }
    /// The hop to the next attempt, sampleRate / max(density, 0.001); NaN
    /// counts as the smallest density. Called on every attempt, pool full or not.
    void setNextHop(double sampleRate, double density) noexcept {
        _nextHopSize = sampleRate / (density > minimumDensity ? density : minimumDensity);
    }
    /// The hop to the next attempt in samples, for members that space their
    /// grains by a hop of their own; at least 1.
    void setNextHopSize(double samples) noexcept { _nextHopSize = samples > 1.0 ? samples : 1.0; }
    /// The slot a new grain goes into; null while 64 sound (none is stolen).
    GrainState* freeSlot() noexcept {
        return _activeCount < capacity ? &_grains[static_cast<std::size_t>(_activeIndices[_activeCount])] : nullptr;
    }
    /// Fills what every grain starts with beside its source (`length`
    /// samples sweeping the window at its step, `amp`, the pan `gains`, the
    /// window from its start) into `g`, the slot freeSlot() gave, and makes it
    /// live.
    void start(GrainState& g, const GrainLength& length, double amp, const PanGains& gains) noexcept {
        g.remaining = length.length;
        g.amp = amp;
        g.panGainL = gains.left;
        g.panGainR = gains.right;
        g.windowPhase = 0.0;
        g.windowInc = length.windowInc;
        activate();
    }
    /// Makes the slot freeSlot() gave live; it renders from this sample on.
    void activate() noexcept {
        _grains[static_cast<std::size_t>(_activeIndices[_activeCount])].isActive = true;
        ++_activeCount;
    }

    // ---- Render --------------------------------------------------------------

    /// Adds this sample of every live grain into `left` and `right`: window x
    /// source x amp through the grain's pan gains. `source(grain)` gives the
    /// grain's source value and moves its phase on. A grain retires in the
    /// sample its count runs out; the last live grain takes its place in the
    /// list and renders in the same sample.
    template <class Source>
    void renderSample(const GrainWindow& window, Source&& source, double& left, double& right) noexcept {
        renderShaped([&window](double position) { return window.at(position); }, source, left, right);
    }
    /// The same with the window computed: `shape(windowPhase)` gives its value.
    template <class Shape, class Source>
    void renderShaped(Shape&& shape, Source&& source, double& left, double& right) noexcept {
        int j = 0;
        int live = _activeCount;
        while (j < live) {
            GrainState& g = _grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(j)])];
            const double w = shape(g.windowPhase);
            const double y = w * source(g) * g.amp;
            left += y * g.panGainL;
            right += y * g.panGainR;
            g.windowPhase += g.windowInc;
            if (--g.remaining > 0) {
                ++j;
                continue;
            }
            g.isActive = false;
            --live;
            if (j != live) std::swap(_activeIndices[static_cast<std::size_t>(j)], _activeIndices[static_cast<std::size_t>(live)]);
        }
        _activeCount = live;
    }

    /// `count` samples: per sample `step(i)` (what comes before the grains:
    /// an input sample stored, a start attempted when one is due), then every
    /// live grain into left[i] and, unless it is null, right[i].
    template <class Step, class Source>
    void renderBlock(const GrainWindow& window, Step&& step, Source&& source, double* left, double* right, int count) noexcept {
        renderShapedBlock([&window](double position) { return window.at(position); }, step, source, left, right, count);
    }
    /// The same with the window computed.
    template <class Shape, class Step, class Source>
    void renderShapedBlock(Shape&& shape, Step&& step, Source&& source, double* left, double* right, int count) noexcept {
        for (int i = 0; i < count; ++i) {
            step(i);
            double l = 0.0;
            double r = 0.0;
            renderShaped(shape, source, l, r);
            left[i] = l;
            if (right != nullptr) right[i] = r;
        }
    }

    // ---- State, for tests and meters -----------------------------------------

    int activeCount() const noexcept { return _activeCount; }
    /// The grain at live position `j` (below activeCount()), in render order.
    const GrainState& activeGrain(int j) const {
        return _grains[static_cast<std::size_t>(_activeIndices[static_cast<std::size_t>(j)])];
    }
    double hopCounter() const noexcept { return _hopCounter; }
    double nextHopSize() const noexcept { return _nextHopSize; }
    bool hasTriggeredFirstGrain() const noexcept { return _hasTriggeredFirstGrain; }

private:
    std::array<GrainState, capacity> _grains{};
    std::array<int, capacity> _activeIndices{};
    int _activeCount = 0;
    double _hopCounter = 0.0;
    double _nextHopSize = 0.0;
    bool _hasTriggeredFirstGrain = false;
    RTBufferSlot _windowSlot;
};

}  // namespace brellin
