#pragma once
// What generator tests keep doing: render whole blocks into vectors, the two
// checks every stateful audio generator owes (the same bits whether its
// blocks are pulled whole or split at 100 and 300, as events split blocks,
// and no allocation, lock or wait while its pulls run), and whether the
// engine has a refused buffer swap to report.
//
//   const std::vector<double> out = renderBlocks(comb, 4);
//   expectSameBitsWholeOrSplit([] { return std::make_shared<Comb::Audio>(...); });
//   expectPullsAllocateNothing({comb, allpass});
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// Every channel of `blocks` pulls of `length` samples, one segment each.
inline std::vector<std::vector<double>> renderChannelBlocks(GeneratorHarness& h,
                                                            const std::shared_ptr<brellin::Generator>& g,
                                                            int blocks, int length = 512) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(g->outputChannelCount()));
    for (int b = 0; b < blocks; ++b) {
        const GeneratorHarness::Pulled p = h.pull(g, {.busOffset = 0, .length = length});
        for (int c = 0; c < p.channelCount() && c < static_cast<int>(out.size()); ++c)
            out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(), p.channel(c).begin(),
                                                    p.channel(c).end());
    }
    return out;
}
inline std::vector<std::vector<double>> renderChannelBlocks(const std::shared_ptr<brellin::Generator>& g,
                                                            int blocks) {
    GeneratorHarness h;
    return renderChannelBlocks(h, g, blocks);
}
/// Channel 0 of the same.
inline std::vector<double> renderBlocks(GeneratorHarness& h, const std::shared_ptr<brellin::Generator>& g, int blocks,
                                        int length = 512) {
    return renderChannelBlocks(h, g, blocks, length).at(0);
}
inline std::vector<double> renderBlocks(const std::shared_ptr<brellin::Generator>& g, int blocks) {
    GeneratorHarness h;
    return renderBlocks(h, g, blocks);
}

/// Channel 0 of `samples` samples pulled in segments of at most `block`,
/// each pull under the allocation guard, as the audio thread would run them.
inline std::vector<double> renderGuarded(GeneratorHarness& h, const std::shared_ptr<brellin::Generator>& g, int samples,
                                         int block = 512) {
    std::vector<double> out(static_cast<std::size_t>(samples));
    for (int at = 0; at < samples;) {
        const int n = samples - at < block ? samples - at : block;
        const brellin::SynthGraph& graph = h.beginSegment({.busOffset = 0, .length = n});
        AllocationGuard guard;
        const brellin::BlockResult r = g->calculatedSamples(graph, n);
        std::memcpy(out.data() + at, r.channel(0), sizeof(double) * static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

/// Drains the engine's release queues, as its control side does, and tells
/// whether that reported a refused buffer swap (the flag is cleared by it).
inline bool sawBufferSlotWarning(GeneratorHarness& h) {
    LogCapture log;
    h.engine().drainReleaseQueues();
    for (const std::string& line : log.lines())
        if (line.find("buffer slots") != std::string::npos) return true;
    return false;
}

/// `make` builds a fresh generator with fresh inputs each call; `cuts` are
/// where the split pulls cut each block.
inline void expectSameBitsWholeOrSplit(const std::function<std::shared_ptr<brellin::Generator>()>& make,
                                       int blocks = 4, std::initializer_list<int> cuts = {100, 300}) {
    auto run = [&](const std::vector<GeneratorHarness::Segment>& segments) {
        GeneratorHarness h;
        const std::shared_ptr<brellin::Generator> g = make();
        std::vector<std::vector<double>> out;
        for (int b = 0; b < blocks; ++b)
            for (const GeneratorHarness::Pulled& p : h.pull(g, segments)) {
                out.resize(static_cast<std::size_t>(p.channelCount()));
                for (int c = 0; c < p.channelCount(); ++c)
                    out[static_cast<std::size_t>(c)].insert(out[static_cast<std::size_t>(c)].end(),
                                                            p.channel(c).begin(), p.channel(c).end());
            }
        return out;
    };
    const auto whole = run(GeneratorHarness::splitBlock(512));
    const auto split = run(GeneratorHarness::splitBlock(512, cuts));
    ASSERT_EQ(whole.size(), split.size());
    for (std::size_t c = 0; c < whole.size(); ++c) {
        ASSERT_EQ(whole[c].size(), static_cast<std::size_t>(blocks) * 512);
        ASSERT_EQ(split[c].size(), whole[c].size());
        for (std::size_t n = 0; n < whole[c].size(); ++n)
            ASSERT_EQ(std::memcmp(&whole[c][n], &split[c][n], sizeof(double)), 0)
                << "channel " << c << " sample " << n << ": " << whole[c][n] << " whole, " << split[c][n] << " split";
    }
}

/// Pulls `roots` over the harness's varied segments, `rounds` times, under the guard.
inline void expectPullsAllocateNothing(const std::vector<std::shared_ptr<brellin::Generator>>& roots,
                                       int rounds = 3) {
    GeneratorHarness h;
    const auto segments = GeneratorHarness::variedSegments();
    AllocationGuard guard;
    for (int r = 0; r < rounds; ++r) h.pullRoots(roots, segments);
}

}  // namespace fuzzmoor::test
