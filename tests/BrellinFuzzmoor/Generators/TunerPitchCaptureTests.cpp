#include "BrellinFuzzmoor/Generators/TunerPitchCapture.h"

#include "BrellinSynth/Generators/Analysis/FreqTracker.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Departure from the block-rate control defaults: floatValue is stated as the
// last published frequency (which the capture also keeps as its previous
// output), never a compute.
FUZZMOOR_CONFORMANCE_ROW(TunerPitchCapture) {
    ConformanceRow row;
    row.name = "TunerPitchCapture";
    row.make = [](GeneratorHarness&) {
        return std::make_shared<TunerPitchCapture>(TestSource::sine({.frequency = 110.0, .amplitude = 0.5}));
    };
    row.rateClass = RateClass::blockRateControl;
    row.outputChannels = 1;
    row.floatValue = [](GeneratorHarness&, Generator& g) {
        return dynamic_cast<TunerPitchCapture&>(g).publishedFrequency();
    };
    return row;
}

TEST(TunerPitchCaptureTest, PublishesTheLastFrameOfEachSegmentAndOutputsTheFrequency) {
    GeneratorHarness h;
    auto sine = TestSource::sine({.frequency = 110.0, .amplitude = 0.5});
    sine->running = true;
    auto capture = std::make_shared<TunerPitchCapture>(sine);
    EXPECT_EQ(capture->publishedFrequency(), 0.0);
    EXPECT_EQ(capture->publishedConfidence(), 0.0);

    // Uneven segments, so analyses fall inside segments as well as on their ends.
    std::vector<GeneratorHarness::Segment> segments;
    for (int b = 0; b < 24; ++b)
        for (const auto& s : GeneratorHarness::splitBlock(512, {100, 357})) segments.push_back(s);

    struct Seen {
        double hz, confidence, published, publishedConfidence, previous;
        std::vector<double> out, tracked;
    };
    std::vector<Seen> seen;
    seen.reserve(segments.size());
    for (const auto& segment : segments) {
        const SynthGraph& graph = h.beginSegment(segment);
        BlockResult out;
        {
            AllocationGuard guard;
            out = capture->calculatedSamples(graph, segment.length);
        }
        // The tracker's own result for the segment, from its cache.
        const BlockResult tracked = capture->tracker()->calculatedSamples(graph, segment.length);
        const int last = segment.length - 1;
        seen.push_back({tracked.channel(0)[last], tracked.channel(1)[last], capture->publishedFrequency(),
                        capture->publishedConfidence(), capture->previousOutputValue(),
                        std::vector<double>(out.channel(0), out.channel(0) + segment.length),
                        std::vector<double>(tracked.channel(0), tracked.channel(0) + segment.length)});
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].published, seen[i].hz);
        EXPECT_EQ(seen[i].publishedConfidence, seen[i].confidence);
        EXPECT_EQ(seen[i].previous, seen[i].hz);
        EXPECT_EQ(seen[i].out, seen[i].tracked);
    }
    // By the end the window is full of the sine, and the reading is its pitch.
    EXPECT_NEAR(seen.back().published, 110.0, 0.5);
    EXPECT_GT(seen.back().publishedConfidence, 0.9);
}

}  // namespace
}  // namespace fuzzmoor::test
