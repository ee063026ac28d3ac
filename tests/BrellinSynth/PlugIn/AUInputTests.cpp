// The host-input reader: which engine bus a host bus and channel land on, and
// silence wherever the engine has no input for them.
#include "BrellinSynth/PlugIn/AUInput.h"
#include "tests/support/ConformanceCatalogue.h"
#include "tests/support/GeneratorHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using brellin::AUInput::Audio;

namespace fuzzmoor::test {
namespace {

/// Audio bus k carries frame f = k + f / 1000, so a read shows which bus it came from.
void markBuses(GeneratorHarness& h, int buses) {
    for (int k = 0; k < buses; ++k)
        for (int f = 0; f < h.blockSize(); ++f) h.audioBus(k)[f] = static_cast<float>(k) + static_cast<float>(f) / 1000.0f;
}

FUZZMOOR_CONFORMANCE_ROW(AUInputAudio) {
    ConformanceRow row;
    row.name = "AUInput.Audio";
    row.make = [](GeneratorHarness& h) {
        markBuses(h, 3);
        return std::make_shared<Audio>(Audio::Parameters{.busIndex = 0, .channel = 0});
    };
    row.rateClass = RateClass::audio;
    // The harness has two outputs and one input: host bus 0 is engine bus 2.
    row.floatValue = [](GeneratorHarness& h, brellin::Generator&) {
        return static_cast<double>(h.audioBus(2)[h.graph().busOffset]);
    };
    return row;
}

TEST(AUInputTest, ReadsTheEngineBusTheHostBusAndChannelLandOn) {
    struct Case {
        const char* name;
        std::vector<int> inputOffsets;
        std::int64_t busIndex;
        std::int64_t channel;
        int expectedBus;  // -1: silence
    };
    // Two outputs (buses 0, 1) and two inputs (buses 2, 3).
    const std::vector<Case> cases{
        {"without offsets bus 0 is the first input", {}, 0, 0, 2},
        {"without offsets bus 0 reaches every input channel", {}, 0, 1, 3},
        {"without offsets bus 0 stops at the last input", {}, 0, 2, -1},
        {"without offsets any other bus is silent", {}, 1, 0, -1},
        {"the second host bus from its offset", {2, 3}, 1, 0, 3},
        {"a channel past the inputs", {2, 3}, 1, 1, -1},
        {"a bus past the offsets list", {2, 3}, 2, 0, -1},
        {"an offset among the outputs", {1}, 0, 0, -1},
        {"an offset past every engine bus", {100000}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratorHarness h({.numInputChannels = 2});
        markBuses(h, 4);
        h.engine().setAUBusOffsets({}, c.inputOffsets);
        const auto reader = std::make_shared<Audio>(Audio::Parameters{.busIndex = c.busIndex, .channel = c.channel});
        const auto pulled = h.pull(reader, {.busOffset = 100, .length = 50});
        ASSERT_EQ(pulled.channelCount(), 1);
        for (int i = 0; i < 50; ++i) {
            const double expected = c.expectedBus < 0 ? 0.0 : static_cast<double>(h.audioBus(c.expectedBus)[100 + i]);
            ASSERT_EQ(pulled.channel(0)[static_cast<std::size_t>(i)], expected) << i;
        }
    }
}

TEST(AUInputDeathTest, RefusesNegativeIndices) {
    EXPECT_DEATH(Audio(Audio::Parameters{.busIndex = -1, .channel = 0}), "negative bus index");
    EXPECT_DEATH(Audio(Audio::Parameters{.busIndex = 0, .channel = -1}), "negative channel");
}

}  // namespace
}  // namespace fuzzmoor::test
