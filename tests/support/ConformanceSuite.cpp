#include "tests/support/ConformanceSuite.h"

#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "tests/support/GeneratorHarness.h"

#include <cctype>
#include <cmath>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

ProcessingRate expectedRate(const ConformanceRow& row) {
    if (row.rate) return *row.rate;
    return row.rateClass == RateClass::audio ? ProcessingRate::audio : ProcessingRate::control;
}

/// The rate-class default of floatValue, read before anything else pulled the
/// generator in the open segment.
double defaultFloatValue(const ConformanceRow& row, GeneratorHarness& h, Generator& g) {
    if (row.rateClass == RateClass::audio) {
        const BlockResult pulled = g.calculatedSamples(h.graph(), h.graph().segmentLength);
        return pulled.empty() || pulled.length == 0 ? 0.0 : pulled.channel(0)[0];
    }
    return dynamic_cast<ControlGenerator&>(g).previousOutputValue();
}

bool sameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

void expectSixOperationsConform(const ConformanceRow& row) {
    GeneratorHarness h;
    std::shared_ptr<Generator> g = row.make(h);
    ASSERT_NE(g, nullptr);

    EXPECT_EQ(g->rate(), expectedRate(row));
    EXPECT_EQ(g->outputChannelCount(), row.outputChannels);
    if (row.rateClass == RateClass::audio) {
        EXPECT_NE(dynamic_cast<AudioGenerator*>(g.get()), nullptr);
    }
    if (row.rateClass == RateClass::blockRateControl) {
        EXPECT_NE(dynamic_cast<BlockRateControlGenerator*>(g.get()), nullptr);
    }
    if (row.rateClass == RateClass::controlBlockControl) {
        EXPECT_NE(dynamic_cast<ControlGenerator*>(g.get()), nullptr);
        EXPECT_EQ(dynamic_cast<BlockRateControlGenerator*>(g.get()), nullptr);
    }

    // A short segment away from the block start: scalar reads must stay in it.
    h.beginSegment({.busOffset = 200, .length = 100});
    const double expectedScalar = row.floatValue ? row.floatValue(h, *g) : defaultFloatValue(row, h, *g);
    const double scalar = g->floatValue(h.graph());
    EXPECT_TRUE(sameValue(scalar, expectedScalar)) << scalar << " vs " << expectedScalar;
    EXPECT_EQ(g->intValue(h.graph()), saturatingInt64(scalar));

    const bool interpolates = row.needsInterpolation.value_or(expectedRate(row) == ProcessingRate::control);
    EXPECT_EQ(g->needsInterpolation(), interpolates);

    // sampleBlock is channel 0 of the pull, or zeros without a channel.
    h.beginSegment({.busOffset = 0, .length = 64});
    const BlockResult pulled = g->calculatedSamples(h.graph(), 64);
    const double* block = g->sampleBlock(h.graph(), 64, 0.0);
    ASSERT_NE(block, nullptr);
    for (int k = 0; k < 64; ++k) {
        const double want = pulled.empty() ? 0.0 : pulled.channel(0)[k];
        EXPECT_TRUE(sameValue(block[k], want)) << "sample " << k;
    }

    // The pull of the rate class: a second pull of the same segment is served
    // from the cache; a control-block class assembles a long segment in its
    // sub-block buffer.
    if (!row.ownPull) {
        h.beginSegment({.busOffset = 0, .length = 512});
        const BlockResult first = g->calculatedSamples(h.graph(), 512);
        const BlockResult again = g->calculatedSamples(h.graph(), 512);
        if (!first.empty()) {  // braces: the gtest macros below hide an if
            EXPECT_EQ(first.channels, again.channels);
            if (row.rateClass == RateClass::controlBlockControl) {
                const auto* gb = dynamic_cast<GeneratorBase*>(g.get());
                ASSERT_NE(gb, nullptr);
                EXPECT_EQ(first.channel(0), gb->subBlockBuffer().channel(0));
            }
        }
    }

    // Resolving an input that is already a generator gives the generator.
    const ValidGeneratorInput input(g);
    EXPECT_EQ(input.resolved().generator(), g);
}

std::string conformanceTestName(const testing::TestParamInfo<ConformanceRow>& info) {
    std::string name;
    for (char c : info.param.name)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

}  // namespace fuzzmoor::test
