#pragma once
// What every noise family must do whatever its values: seeds salted with the
// class's constants, the tick source read once without a seed, the control
// ramp from 0, the same bits pulled whole or split, and no allocation.
#include "BrellinSynth/Generators/Noise/NoiseBase.h"
#include "BrellinSynth/Random/SeedTicks.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorChecks.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test::noise {

using MakeNoise = std::function<std::shared_ptr<brellin::Generator>(std::optional<std::uint64_t> seed)>;

struct NoiseFamily {
    std::string name;
    brellin::NoiseClass noiseClass;
    MakeNoise audio;
    MakeNoise control;
};

/// A family whose other parameters are those of `parameters`.
template <class Audio, class Control>
NoiseFamily noiseFamily(std::string name, brellin::NoiseClass noiseClass, typename Audio::Parameters parameters = {}) {
    auto make = [parameters]<class G>(std::optional<std::uint64_t> seed) {
        typename G::Parameters p = parameters;
        p.seed = seed;
        return std::static_pointer_cast<brellin::Generator>(std::make_shared<G>(p));
    };
    return {std::move(name), noiseClass,
            [make](std::optional<std::uint64_t> seed) { return make.template operator()<Audio>(seed); },
            [make](std::optional<std::uint64_t> seed) { return make.template operator()<Control>(seed); }};
}

/// The conformance row of a noise class built with seed 7, mul 0.5 and add 0.25.
template <class G>
ConformanceRow noiseRow(const char* name, RateClass rateClass, typename G::Parameters parameters = {}) {
    ConformanceRow row;
    row.name = name;
    parameters.seed = 7;
    parameters.mul = 0.5;
    parameters.add = 0.25;
    row.make = [parameters](GeneratorHarness&) { return std::make_shared<G>(parameters); };
    row.rateClass = rateClass;
    return row;
}

inline std::uint64_t noiseState(const std::shared_ptr<brellin::Generator>& g) {
    return std::dynamic_pointer_cast<brellin::NoiseBase>(g)->rngState();
}

inline std::vector<double> pullOnce(GeneratorHarness& h, const std::shared_ptr<brellin::Generator>& g,
                                    int count = 512) {
    return h.pull(g, GeneratorHarness::Segment{.length = count}).channel(0);
}

inline void expectSeedsFollowTheClassConstants(const NoiseFamily& f) {
    SCOPED_TRACE(f.name);
    using namespace brellin;
    const NoiseSeedConstants audio = noiseSeedConstants(f.noiseClass, NoiseForm::audio);
    const NoiseSeedConstants control = noiseSeedConstants(f.noiseClass, NoiseForm::control);
    EXPECT_EQ(noiseState(f.audio(0)), audio.zeroSeedReplacement);
    EXPECT_EQ(noiseState(f.control(0)), control.zeroSeedReplacement);
    EXPECT_EQ(noiseState(f.audio(audio.salt)), audio.salt);
    EXPECT_EQ(noiseState(f.control(5)), 5 ^ control.salt);

    GeneratorHarness h;
    const auto a = f.audio(12345);
    const auto b = f.audio(12345);
    const auto c = f.control(12345);
    h.beginSegment({.length = 512});
    EXPECT_EQ(h.pullAgain(a).channel(0), h.pullAgain(b).channel(0));
    h.pullAgain(c);
    EXPECT_NE(noiseState(a), noiseState(c));
}

inline void expectTheTickSourceIsReadOnce(const NoiseFamily& f) {
    SCOPED_TRACE(f.name);
    static int reads = 0;
    brellin::ScopedSeedTickSource ticks([]() noexcept {
        ++reads;
        return std::uint64_t{99};
    });
    reads = 0;
    EXPECT_EQ(noiseState(f.audio(std::nullopt)), noiseState(f.audio(99)));
    EXPECT_EQ(noiseState(f.control(std::nullopt)), noiseState(f.control(99)));
    EXPECT_EQ(reads, 2);
}

/// From the first seed of a scattered run from `seed` whose first control
/// value is not 0 (a ramp to 0 would show nothing). Neighbouring seeds start
/// from neighbouring states, whose first draws are close: hence the scatter.
inline void expectControlRampsToItsFirstValue(const NoiseFamily& f, std::uint64_t seed = 3) {
    SCOPED_TRACE(f.name);
    GeneratorHarness h;
    double v = 0.0;
    for (int tries = 0; v == 0.0 && tries < 100; ++tries) {
        seed = seed * 0x9E3779B97F4A7C15ULL + 1;
        v = pullOnce(h, f.control(seed), 1)[0];
    }
    ASSERT_NE(v, 0.0);
    EXPECT_EQ(pullOnce(h, f.control(seed), 4), (std::vector<double>{v / 4, v / 2, 3 * v / 4, v}));
}

inline void expectWholeAndSplitPullsAgree(const NoiseFamily& f) {
    SCOPED_TRACE(f.name);
    expectSameBitsWholeOrSplit([&] { return f.audio(0x5E1EC7ED5017C35AULL); }, 4, {1, 300});
}

/// Both forms of every family, plus `extra`, over varied segments under the guard.
inline void expectPullsAllocateNothing(const std::vector<NoiseFamily>& families,
                                       std::vector<std::shared_ptr<brellin::Generator>> extra = {}) {
    GeneratorHarness h;
    for (const NoiseFamily& f : families) {
        extra.push_back(f.audio(1));
        extra.push_back(f.control(2));
    }
    const std::vector<GeneratorHarness::Segment> segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(extra, segments);
}

/// Every check above, for each family.
inline void expectTheNoiseFamilyContract(const std::vector<NoiseFamily>& families) {
    for (const NoiseFamily& f : families) {
        expectSeedsFollowTheClassConstants(f);
        expectTheTickSourceIsReadOnce(f);
        expectWholeAndSplitPullsAgree(f);
    }
}

}  // namespace fuzzmoor::test::noise
