#pragma once
// The checks every reverb generator passes the same way:
//
//   expectSplitBlocksAndSelectorsAgree([] { return makeVerb(runningNoise()); });
//   expectPullsAllocateNothing([](ValidGeneratorInput in) { return makeVerb(in); });
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

/// What `make()` gives is the same pulled whole or cut at 1 and 300, and its
/// left() and right() selectors read its two channels from its one result
/// per segment; the sides differ somewhere.
template <class Make>
void expectSplitBlocksAndSelectorsAgree(const Make& make, int blocks = 12) {
    const auto run = [&](std::initializer_list<int> cuts) {
        GeneratorHarness h;
        return renderBlocks(h, make(), blocks, cuts);
    };
    EXPECT_EQ(run({1, 300}), run({}));

    GeneratorHarness h;
    auto verb = make();
    auto left = verb->left();
    auto right = verb->right();
    bool sidesDiffer = false;
    for (int block = 0; block < blocks; ++block) {
        h.beginSegment({.length = 512});
        const auto both = h.pullAgain(verb);
        EXPECT_EQ(h.pullAgain(left).channel(0), both.channel(0));
        EXPECT_EQ(h.pullAgain(right).channel(0), both.channel(1));
        sidesDiffer = sidesDiffer || both.channel(0) != both.channel(1);
    }
    EXPECT_TRUE(sidesDiffer);
}

/// `make(input)` on a running noise, on a source that gives no channel and on
/// a constant, pulled over varied segments twice under the audio-thread guard.
template <class Make>
void expectPullsAllocateNothing(const Make& make) {
    GeneratorHarness h;
    auto gone = TestSource::constant(0.5);
    gone->returns = TestSource::Returns::noChannel;
    std::vector<std::shared_ptr<brellin::Generator>> generators;
    for (const brellin::ValidGeneratorInput& in : {brellin::ValidGeneratorInput(runningNoise()),
                                                   brellin::ValidGeneratorInput(gone), brellin::ValidGeneratorInput(0.25)})
        generators.push_back(make(in));
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    h.pullRoots(generators, segments);
    h.pullRoots(generators, segments);
}

}  // namespace fuzzmoor::test
