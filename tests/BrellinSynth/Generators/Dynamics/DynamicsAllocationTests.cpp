/*
 * Checks that the dynamics generators leave the heap alone while they compute. The test first
 * builds all its generators, for a loud input, one without a channel and one that falls short, and
 * then pulls them together as roots under an AllocationGuard. Whatever memory they need must
 * therefore be taken when they are constructed.
 */
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Dynamics/Balance.h"
#include "BrellinSynth/Generators/Dynamics/Compressor.h"
#include "BrellinSynth/Generators/Dynamics/Expander.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Dynamics/Normalizer.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(DynamicsAllocationTest, PullsAllocateNothing) {
    GeneratorHarness h;
    // An amplitude of 3.0 lies well above the limiter's 0.98 ceiling, so its gain has to move.
    auto loud = TestSource::sine({.frequency = 441.0, .amplitude = 3.0});
    // Stands in for times, a threshold, a ratio, a level and a knee width alike: what counts is
    // that parameters are read from a generator as well as from constants.
    auto time = TestSource::constant(0.01);
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    auto half = TestSource::constant(0.5);
    half->returnsAtMost = 7;

    std::vector<std::shared_ptr<Generator>> generators;
    for (const ValidGeneratorInput& in : {ValidGeneratorInput(loud), ValidGeneratorInput(gone), ValidGeneratorInput(half)}) {
        generators.push_back(std::make_shared<AmplitudeFollower::Audio>(
            AmplitudeFollower::Parameters{.in = in, .attack = time, .release = 0.1}));
        generators.push_back(std::make_shared<AmplitudeFollower::Control>(
            AmplitudeFollower::Parameters{.in = in, .attack = 0.01, .release = time}));
        generators.push_back(std::make_shared<Balance>(
            Balance::Parameters{.in = in, .test = loud, .hp = time, .smooth = 0.01, .mul = time, .add = 0.5}));
        // The roles are swapped here, so the missing and the short signal also reach Balance
        // through its test input, this time with logDomain on.
        generators.push_back(std::make_shared<Balance>(
            Balance::Parameters{.in = loud, .test = in, .hp = 10.0, .smooth = 0.0, .logDomain = true}));
        const Compressor::Parameters compressor{.in = in, .threshold = time, .ratio = 4.0, .attack = 0.01,
                                                .release = time, .kneeWidth = 6.0, .makeupGain = 4.0};
        generators.push_back(std::make_shared<Compressor::Audio>(compressor));
        generators.push_back(std::make_shared<Compressor::Control>(compressor));
        const Expander::Parameters expander{.in = in, .threshold = -40.0, .ratio = time, .attack = 0.0,
                                            .release = 0.1, .kneeWidth = time};
        generators.push_back(std::make_shared<Expander::Audio>(expander));
        generators.push_back(std::make_shared<Expander::Control>(expander));
        // Zero is the smallest window; 0.005 s at 48 kHz is a delay of 240 samples.
        for (const double lookAhead : {0.0, 0.005}) {
            generators.push_back(std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
                .in = in, .maxAmp = 0.98, .releaseTime = time, .lookAhead = lookAhead, .sampleRate = 48000.0}));
            generators.push_back(std::make_shared<Normalizer>(
                Normalizer::Parameters{.in = in, .level = time, .lookAhead = lookAhead, .sampleRate = 48000.0}));
        }
    }

    // Made ahead of the guard because building the vector allocates. No generator is pulled before
    // the guard, so first pulls are covered too.
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        h.pullRoots(generators, segments);
    }
}

}  // namespace
}  // namespace fuzzmoor::test
