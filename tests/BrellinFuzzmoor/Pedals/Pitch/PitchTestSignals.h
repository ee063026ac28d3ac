#pragma once
// What the pitch pedals' tests share: parameters set flat, a plucked note,
// a wet graph recorded beside the nodes inside it, and the shifter's restart
// law a steady tone's strongest line follows.
//
//   setFlat(octaver.oct1, 1.0);
//   const Recording r = record(h, octaver.effect(input), {input}, 40 * 512);
//   EXPECT_EQ(r.wet, r.probes[0]);
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test::pitchtest {

/// Sets a parameter so that the graph reads it flat from its first sample.
inline void setFlat(const brellin::UIParam& param, double value) {
    param.node()->update(value);
    param.node()->primeRampOrigin();
}

/// A note plucked at sample `onset` of a 48 kHz run: a sine decaying with a
/// time constant of `decay` seconds.
inline std::shared_ptr<TestSource> pluck(double frequency, double amplitude, std::int64_t onset, double decay) {
    auto source = std::make_shared<TestSource>(1, [=](int, std::int64_t n) {
        if (n < onset) return 0.0;
        const double t = static_cast<double>(n - onset) / 48000.0;
        return amplitude * std::exp(-t / decay) * std::sin(2.0 * std::numbers::pi * frequency * t);
    });
    source->running = true;
    return source;
}

/// The wet signal and, block by block, what `probes` gave it in the same segment.
struct Recording {
    std::vector<double> wet;
    std::vector<std::vector<double>> probes;
};

/// At least `samples` of `wet` in 512-sample segments, `beforeBlock` called
/// with each block's index before it is pulled.
inline Recording record(GeneratorHarness& h, const brellin::ValidGeneratorInput& wet,
                        const std::vector<brellin::ValidGeneratorInput>& probes, int samples,
                        const std::function<void(int)>& beforeBlock = {}) {
    Recording r;
    r.probes.resize(probes.size());
    for (int b = 0; static_cast<int>(r.wet.size()) < samples; ++b) {
        if (beforeBlock) beforeBlock(b);
        h.beginSegment({.length = 512});
        const auto w = h.pullAgain(wet).channel(0);
        r.wet.insert(r.wet.end(), w.begin(), w.end());
        for (std::size_t p = 0; p < probes.size(); ++p) {
            const auto v = h.pullAgain(probes[p]).channel(0);
            r.probes[p].insert(r.probes[p].end(), v.begin(), v.end());
        }
    }
    return r;
}

/// The shifter's restart law: without time dispersion a steady tone's phase
/// moves on by x = f (1 - r) D cycles from restart to restart (D the quarter
/// frame), so its strongest line lies at r f + (x - round(x)) / D.
inline double restartLaw(double frequency, double ratio, double quarter) {
    const double x = frequency * (1.0 - ratio) * quarter;
    return ratio * frequency + (x - std::round(x)) / quarter;
}

}  // namespace fuzzmoor::test::pitchtest
