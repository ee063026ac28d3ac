// Every spatial generator in one graph: a long render with the live values
// moved between blocks stays within the audio thread's rules, and each
// generator gives the same bits whether its blocks come whole or cut.
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Spatial/AmbiAToB.h"
#include "BrellinSynth/Generators/Spatial/AmbiBToA.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderMono.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderStereo.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderUHJ.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoderStereo.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoderUHJ.h"
#include "BrellinSynth/Generators/Spatial/PanAz.h"
#include "BrellinSynth/Generators/Spatial/PanAzDistance.h"
#include "BrellinSynth/Generators/Spatial/PanN.h"
#include "BrellinSynth/Generators/Spatial/PanXY.h"
#include "BrellinSynth/Generators/Spatial/PanXYDistance.h"
#include "BrellinSynth/Generators/Spatial/SpatialDistance.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/SignalRender.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Builds one graph of thirteen roots that share their sources, then pulls it in two ways. The
// first test repeats varied segments under the allocation guard while azimuth and position are
// moved between rounds; az and xy are kept beside the roots for those calls. The second renders
// two separate graphs, one in whole blocks and one in varied cuts, and compares the results bit
// for bit. All roots are pulled within a segment before the next one begins, because several of
// them read the same upstream generator.
struct SpatialGraph {
    std::shared_ptr<PanAz> az;
    std::shared_ptr<PanXY> xy;
    std::vector<std::shared_ptr<Generator>> roots;
};

// The formula gets the channel and the sample index and is moved into the source. Making it a
// function of these alone is what lets two separately built graphs receive the same signal.
std::shared_ptr<TestSource> running(TestSource::Formula formula, int channels = 1) {
    auto source = std::make_shared<TestSource>(channels, std::move(formula));
    source->running = true;
    return source;
}

SpatialGraph build() {
    SpatialGraph g;
    auto voice = runningNoise();
    // Never wrapped: it passes 0 near sample 4286 and goes on rising, so as an azimuth or a
    // position it runs far past a single turn or the edge of the square.
    auto sweep = running([](int, std::int64_t i) { return -3.0 + 0.0007 * static_cast<double>(i); });
    // Swings between -400 and 400 about every 20944 samples, so the delays are driven both longer
    // and shorter.
    auto speed = running([](int, std::int64_t i) { return 400.0 * std::sin(0.0003 * static_cast<double>(i)); });
    g.az = std::make_shared<PanAz>(PanAz::Parameters{.input = voice, .mul = 0.5});
    g.az->azimuthNode()->prime(0.7);
    g.xy = std::make_shared<PanXY>(PanXY::Parameters{.input = voice, .add = 0.1});
    g.xy->xNode()->prime(-0.2);
    g.xy->yNode()->prime(0.4);
    // Feeds five consumers: three decoders, the A-format conversion and the UHJ encoder. They all
    // have to see the same block within a segment, so a second pull must not advance it.
    auto bformat = std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{.input = voice, .azimuth = sweep, .elevation = 0.3});
    auto uhj = std::make_shared<AmbiEncoderUHJ>(AmbiEncoderUHJ::Parameters{.input = bformat});
    // The order sets the root number shown in failure messages. The PanAzDistance distance is a
    // sawtooth from 0.5 to 4.499 that drops back every 4000 samples, which tests sudden jumps as
    // well as slow change. uhj is a root and also the input of the last one, so it is pulled twice
    // per segment.
    g.roots = {
        g.az,
        g.xy,
        std::make_shared<PanN>(PanN::Parameters{.input = voice, .numChannels = 6, .position = sweep}),
        std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
            .input = voice, .azimuth = sweep, .distance = running([](int, std::int64_t i) { return 0.5 + 0.001 * static_cast<double>(i % 4000); }),
            .velocity = speed, .maxDelay = 0.05}),
        std::make_shared<PanXYDistance>(PanXYDistance::Parameters{
            .input = voice, .x = sweep, .y = 1.5, .velocity = speed, .maxDelay = 0.05}),
        std::make_shared<SpatialDistance::Audio>(SpatialDistance::Parameters{
            .input = voice, .distance = 3.0, .velocity = speed, .maxDelayTime = 0.05}),
        std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{.input = bformat, .speakers = AmbiSpeakerLayout::octagonalPrism(0.5)}),
        std::make_shared<AmbiDecoderMono>(AmbiDecoderMono::Parameters{.input = bformat, .azimuth = 1.0, .pattern = 1.0}),
        std::make_shared<AmbiDecoderStereo>(AmbiDecoderStereo::Parameters{.input = bformat}),
        std::make_shared<AmbiBToA>(AmbiBToA::Parameters{.input = std::make_shared<AmbiAToB>(AmbiAToB::Parameters{.input = bformat})}),
        std::make_shared<AmbiEncoderStereo>(AmbiEncoderStereo::Parameters{.left = voice, .right = sweep, .spread = speed}),
        uhj,
        std::make_shared<AmbiDecoderUHJ>(AmbiDecoderUHJ::Parameters{.input = uhj}),
    };
    return g;
}

TEST(SpatialGraphTest, AThousandBlocksWithLiveChangesNeitherAllocateNorLock) {
    GeneratorHarness h;
    SpatialGraph g = build();
    // Made before the guard, like the graph, because building the list takes memory.
    const auto segments = GeneratorHarness::variedSegments();
    {
        AllocationGuard guard;
        // The setters run inside the guard too, so they are held to the same rules as the pulls.
        // The azimuth climbs to 9.99, more than one and a half turns, and x and y swing through
        // their whole range at different rates.
        for (int block = 0; block < 1000; ++block) {
            h.pullRoots(g.roots, segments);
            // The main thread moves the live values between blocks.
            g.az->setAzimuth(0.01 * block);
            g.xy->setX(std::sin(0.02 * block));
            g.xy->setY(std::cos(0.03 * block));
        }
    }
    // One more block is read after the guard has gone. A NaN or infinity caught in a feedback path
    // during the thousand rounds would still be circulating and show up here.
    h.beginSegment({.busOffset = 0, .length = 512});
    for (const auto& root : g.roots) {
        const BlockResult r = root->calculatedSamples(h.graph(), 512);
        for (int c = 0; c < r.channelCount; ++c)
            for (int i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(r.channel(c)[i]));
    }
}

/// Every root's channels joined end to end over `rounds` passes of `segments`.
std::vector<Channels> render(const std::vector<GeneratorHarness::Segment>& segments, int rounds) {
    GeneratorHarness h;
    // A new graph and harness for each call: delays, filters and sources start from the same
    // state, without which two renders could not be compared.
    SpatialGraph g = build();
    std::vector<Channels> out(g.roots.size());
    for (int r = 0; r < rounds; ++r)
        for (const GeneratorHarness::Segment& segment : segments) {
            const SynthGraph& graph = h.beginSegment(segment);
            for (std::size_t k = 0; k < g.roots.size(); ++k) {
                const BlockResult pulled = g.roots[k]->calculatedSamples(graph, segment.length);
                // Sizes the channel list on the first pull and changes nothing later as long as
                // the channel count stays the same.
                out[k].resize(static_cast<std::size_t>(pulled.channelCount));
                for (int c = 0; c < pulled.channelCount; ++c)
                    out[k][c].insert(out[k][c].end(), pulled.channel(c), pulled.channel(c) + segment.length);
            }
        }
    return out;
}

TEST(SpatialGraphTest, EveryGeneratorGivesTheSameBitsWholeOrInVariedSegments) {
    // The whole render has to be at least as long as the varied one, since the comparison takes
    // its length from the varied side. Anyone who changes the rounds or the segments must keep it
    // so.
    const std::vector<Channels> whole = render(GeneratorHarness::splitBlock(512), 5);
    const std::vector<Channels> varied = render(GeneratorHarness::variedSegments(), 2);
    ASSERT_EQ(whole.size(), varied.size());
    for (std::size_t k = 0; k < whole.size(); ++k) {
        ASSERT_EQ(whole[k].size(), varied[k].size()) << "root " << k;
        for (std::size_t c = 0; c < whole[k].size(); ++c) {
            const std::size_t n = varied[k][c].size();
            // Keeps the comparison from passing on empty or very short output.
            ASSERT_GE(n, 2000u);
            // Compares bytes rather than values, so 0.0 and -0.0 count as different and a
            // tolerance cannot hide a state that depends on where the blocks are cut.
            ASSERT_EQ(std::memcmp(whole[k][c].data(), varied[k][c].data(), n * sizeof(double)), 0)
                << "root " << k << " channel " << c;
        }
    }
}

}  // namespace
}  // namespace fuzzmoor::test
