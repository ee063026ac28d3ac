#pragma once
// What the chorus and flanger tests share: sources whose every sample is
// known, a render over whole or split blocks, and the read position the
// modulated delays sweep to, worked out sample by sample from their settings.
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test::modulation {

using fuzzmoor::test::Channels;

inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double inf = std::numeric_limits<double>::infinity();
inline constexpr double sampleRate = 48000.0;

/// White noise in -1...1 from a hash of the index, the same in every run.
inline double noise(std::int64_t i) { return hashNoise(i); }

/// Sample n of the run holds formula(n), whatever the segments.
template <class F>
std::shared_ptr<TestSource> runningSource(F formula) {
    auto source = std::make_shared<TestSource>(1, [formula](int, std::int64_t i) { return formula(i); });
    source->running = true;
    return source;
}

inline std::shared_ptr<TestSource> noiseSource() { return runningSource([](std::int64_t n) { return noise(n); }); }

/// x[n] = n: a tap d samples back, interpolated linearly, reads exactly n - d
/// once the line holds the samples it reads.
inline std::shared_ptr<TestSource> rampSource() {
    return runningSource([](std::int64_t n) { return static_cast<double>(n); });
}

/// `blocks` blocks of 512, each pulled in the segments `cuts` make, every
/// channel joined end to end.
inline Channels render(GeneratorHarness& h, const brellin::ValidGeneratorInput& g, int blocks,
                       std::initializer_list<int> cuts = {}) {
    return renderBlocks(h, g, blocks, cuts);
}

/// Constant parameters of one modulated delay, as its read position sees them.
struct Sweep {
    double delayTime;
    double depth;
    double rate;
    double maxDelayTime;
};

/// The LFO phase at sample n with the phases advanced before use, starting
/// from `start` cycles; a negative rate runs below 0 unreduced.
inline double phaseAt(const Sweep& s, std::int64_t n, double start) {
    double p = start + static_cast<double>(n + 1) * s.rate / sampleRate;
    if (p >= 1.0) p -= std::floor(p);
    return p;
}

inline double clamp01(double v) { return v < 1.0 ? (v > 0.0 ? v : 0.0) : 1.0; }

/// The delay in samples a tap reads at sample n, limited to 1...m.
inline double limitedDelay(double d, const Sweep& s) {
    const double m = std::ceil(s.maxDelayTime * sampleRate);
    d = d < m ? d : m;
    return d > 1.0 ? d : 1.0;
}

/// The chorus's tap k (its LFO starts k half cycles on) at sample n.
inline double chorusDelay(const Sweep& s, int k, std::int64_t n) {
    const double centre = s.delayTime * sampleRate;
    const double sine = std::sin(2.0 * std::numbers::pi * phaseAt(s, n, 0.5 * k));
    return limitedDelay(centre + clamp01(s.depth) * centre * sine, s);
}

/// The flanger's tap at sample n.
inline double flangerDelay(const Sweep& s, std::int64_t n) {
    const double sine = std::sin(2.0 * std::numbers::pi * phaseAt(s, n, 0.0));
    return limitedDelay((clamp01(s.depth) * sine + 1.0) * (s.delayTime * sampleRate), s);
}

}  // namespace fuzzmoor::test::modulation
