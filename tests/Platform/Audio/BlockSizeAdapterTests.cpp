#include "Platform/Audio/BlockSizeAdapter.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using platform::BlockSizeAdapter;

namespace fuzzmoor::test {
namespace {

constexpr std::uint32_t blockSize = 512;
constexpr std::uint64_t tenSeconds = 480000;
constexpr std::uint32_t maxPeriod = 4096;
constexpr float untouched = -12345.0f;

// Renders a running ramp (frame n of the render is n + 1, so silence is never
// mistaken for it; channel 1 is its negative) and records every input frame
// it is given, into storage reserved up front.
class RampRenderer final : public BlockSizeAdapter::Renderer {
public:
    RampRenderer(std::uint32_t inputs, std::uint32_t outputs, std::uint64_t capacityFrames)
        : _inputs(inputs), _outputs(outputs), _recorded(inputs, std::vector<float>(capacityFrames)) {}

    void renderBlock(const float* const* input, float* const* output) noexcept override {
        ++blocks;
        if (_inputs == 0)
            sawNullInput = sawNullInput || input == nullptr;
        for (std::uint32_t c = 0; c < _inputs; ++c)
            for (std::uint32_t i = 0; i < blockSize; ++i)
                _recorded[c][_rendered + i] = input[c][i];
        for (std::uint32_t i = 0; i < blockSize; ++i) {
            const float value = static_cast<float>(_rendered + i + 1);
            if (_outputs > 0)
                output[0][i] = value;
            if (_outputs > 1)
                output[1][i] = -value;
        }
        _rendered += blockSize;
    }

    std::uint64_t renderedFrames() const { return _rendered; }
    float recordedInput(std::uint32_t channel, std::uint64_t frame) const { return _recorded[channel][frame]; }

    std::uint64_t blocks = 0;
    bool sawNullInput = false;

private:
    std::uint32_t _inputs;
    std::uint32_t _outputs;
    std::vector<std::vector<float>> _recorded;
    std::uint64_t _rendered = 0;
};

// A device: 2 inputs carrying their own running ramp (frame t is t + 1 on
// channel 0, its negative on channel 1) and 3 outputs, one more than the
// adapter serves. Every period gets buffers of exactly its length, so a read
// or write past them shows up under the sanitizers.
struct DeviceRig {
    explicit DeviceRig(std::uint32_t inputs = 2, std::uint32_t outputs = 2)
        : adapter(blockSize, inputs, outputs, maxPeriod), renderer(inputs, outputs, tenSeconds + 2 * maxPeriod) {
        played[0].reserve(tenSeconds + maxPeriod);
        played[1].reserve(tenSeconds + maxPeriod);
    }

    static float deviceInput(std::uint64_t frame) { return static_cast<float>(frame + 1); }

    void callback(std::uint32_t frames) {
        std::vector<float> in0(frames), in1(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            in0[i] = deviceInput(deviceFrames + i);
            in1[i] = -deviceInput(deviceFrames + i);
        }
        std::vector<std::vector<float>> out(3, std::vector<float>(frames, untouched));
        const float* input[] = {in0.data(), in1.data()};
        float* output[] = {out[0].data(), out[1].data(), out[2].data()};
        adapter.process(input, output, frames, renderer);
        played[0].insert(played[0].end(), out[0].begin(), out[0].end());
        played[1].insert(played[1].end(), out[1].begin(), out[1].end());
        for (float v : out[2])
            if (v != untouched)
                ++extraChannelWrites;
        deviceFrames += frames;
        ++callbacks;
    }

    BlockSizeAdapter adapter;
    RampRenderer renderer;
    std::vector<float> played[2];
    std::uint64_t deviceFrames = 0;
    std::uint64_t callbacks = 0;
    std::uint64_t extraChannelWrites = 0;
};

struct PeriodCase {
    std::string name;
    std::function<std::uint32_t(std::uint64_t callback)> period;
    /// Device frame at which the adapter leaves pass-through (none: never).
    std::optional<std::uint64_t> switchFrame;
};

std::uint32_t scrambled(std::uint64_t n) {
    // Deterministic, spread over 1...2048 with the block size itself among them.
    const std::uint64_t x = (n * 2654435761u) ^ (n >> 3);
    return n % 7 == 3 ? blockSize : static_cast<std::uint32_t>(x % 2048) + 1;
}

std::vector<PeriodCase> periodCases() {
    return {
        {"256", [](std::uint64_t) { return 256u; }, 0},
        {"512", [](std::uint64_t) { return 512u; }, std::nullopt},
        {"1024", [](std::uint64_t) { return 1024u; }, 0},
        {"441", [](std::uint64_t) { return 441u; }, 0},
        {"100", [](std::uint64_t) { return 100u; }, 0},
        {"1", [](std::uint64_t n) { return n < 2000 ? 1u : 4096u; }, 0},
        {"varying", [](std::uint64_t n) { return scrambled(n); }, 0},
        {"blockThenVarying", [](std::uint64_t n) { return n < 10 ? blockSize : n == 10 ? 300u : scrambled(n); },
         10 * blockSize},
        {"blockThenShorter", [](std::uint64_t n) { return n < 3 ? blockSize : 256u; }, 3 * blockSize},
        {"blockThenLonger", [](std::uint64_t n) { return n < 3 ? blockSize : 1536u; }, 3 * blockSize},
    };
}

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

class BlockSizeAdapterPeriods : public ::testing::TestWithParam<PeriodCase> {};

}  // namespace

// Ten seconds at 48 kHz for each period pattern: the device output is the
// rendered ramp frame for frame (the render runs ahead, never behind), the
// engine's input is the device input delayed by a constant latency, and the
// engine's clock stays within one block of the device.
TEST_P(BlockSizeAdapterPeriods, OutputAndInputStayContinuousForTenSeconds) {
    const PeriodCase& c = GetParam();
    DeviceRig rig;
    std::uint64_t clockFaults = 0;
    while (rig.deviceFrames < tenSeconds) {
        rig.callback(c.period(rig.callbacks));
        const std::uint64_t rendered = rig.renderer.renderedFrames();
        if (rendered < rig.deviceFrames || rendered - rig.deviceFrames >= blockSize)
            ++clockFaults;
    }
    EXPECT_EQ(clockFaults, 0u) << "the engine's clock left the device's by a block or more";
    EXPECT_EQ(rig.adapter.renderedBlocks(), rig.renderer.blocks);
    EXPECT_EQ(rig.adapter.deviceFrames(), rig.deviceFrames);
    EXPECT_EQ(rig.extraChannelWrites, 0u);

    const std::uint32_t latency = c.switchFrame ? blockSize - 1 : 0;
    EXPECT_EQ(rig.adapter.latencyFrames(), latency);
    EXPECT_EQ(rig.adapter.isPassingThrough(), !c.switchFrame.has_value());

    // Output: no gap, repeat or stray frame anywhere.
    std::uint64_t firstBadOutput = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t t = 0; t < rig.deviceFrames && firstBadOutput == std::numeric_limits<std::uint64_t>::max(); ++t)
        if (rig.played[0][t] != DeviceRig::deviceInput(t) || rig.played[1][t] != -DeviceRig::deviceInput(t))
            firstBadOutput = t;
    EXPECT_EQ(firstBadOutput, std::numeric_limits<std::uint64_t>::max())
        << "output frame " << firstBadOutput << " is " << rig.played[0][firstBadOutput];

    // Input: the device's ramp, unbroken except for the one stretch of silence
    // that opens the delay when the adapter leaves pass-through.
    const std::uint64_t switchAt = c.switchFrame.value_or(std::numeric_limits<std::uint64_t>::max());
    std::uint64_t firstBadInput = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t r = 0; r < rig.renderer.renderedFrames(); ++r) {
        float expected = 0.0f;
        if (r < switchAt)
            expected = DeviceRig::deviceInput(r);
        else if (r >= switchAt + latency)
            expected = DeviceRig::deviceInput(r - latency);
        if (rig.renderer.recordedInput(0, r) != expected || rig.renderer.recordedInput(1, r) != -expected) {
            firstBadInput = r;
            break;
        }
    }
    EXPECT_EQ(firstBadInput, std::numeric_limits<std::uint64_t>::max())
        << "engine input frame " << firstBadInput << " is " << rig.renderer.recordedInput(0, firstBadInput);
}

INSTANTIATE_TEST_SUITE_P(Periods, BlockSizeAdapterPeriods, ::testing::ValuesIn(periodCases()),
                         [](const auto& info) { return info.param.name; });

// At the block size the device's own buffers go to the engine: block k is
// rendered in callback k, into the callback's output, from its input.
TEST(BlockSizeAdapterTest, PeriodOfOneBlockRendersBlockKInCallbackK) {
    DeviceRig rig;
    for (std::uint64_t k = 0; k < 8; ++k) {
        rig.callback(blockSize);
        ASSERT_EQ(rig.renderer.blocks, k + 1);
        EXPECT_EQ(rig.played[0][k * blockSize], static_cast<float>(k * blockSize + 1));
        EXPECT_EQ(rig.renderer.recordedInput(0, k * blockSize + blockSize - 1),
                  DeviceRig::deviceInput(k * blockSize + blockSize - 1));
    }
    EXPECT_EQ(rig.adapter.latencyFrames(), 0u);
}

// A period longer than the largest announced is cut to it: the adapter never
// reads or writes past what it was sized for, and leaves the rest alone.
TEST(BlockSizeAdapterTest, PeriodAboveTheMaximumIsClampedAndTheRestLeftAlone) {
    BlockSizeAdapter adapter(blockSize, 1, 1, 600);
    RampRenderer renderer(1, 1, 4096);
    std::vector<float> in(1000, 1.0f), out(1000, untouched);
    const float* input[] = {in.data()};
    float* output[] = {out.data()};
    adapter.process(input, output, 1000, renderer);
    EXPECT_EQ(adapter.deviceFrames(), 600u);
    EXPECT_EQ(renderer.blocks, 2u);
    EXPECT_EQ(out[599], 600.0f);
    EXPECT_EQ(out[600], untouched);
    EXPECT_EQ(out[999], untouched);
}

// Without input channels the engine gets no input arrays; without device
// input (a backend that delivered none) it hears silence on both paths; a
// period of zero frames changes nothing.
TEST(BlockSizeAdapterTest, MissingInputIsSilenceAndEmptyPeriodsChangeNothing) {
    {
        BlockSizeAdapter adapter(blockSize, 0, 2, maxPeriod);
        RampRenderer renderer(0, 2, 4096);
        std::vector<float> a(blockSize), b(blockSize);
        float* output[] = {a.data(), b.data()};
        adapter.process(nullptr, output, blockSize, renderer);
        adapter.process(nullptr, output, 100, renderer);
        EXPECT_TRUE(renderer.sawNullInput);
        EXPECT_EQ(renderer.blocks, 2u);
    }
    for (std::uint32_t period : {blockSize, 300u}) {
        BlockSizeAdapter adapter(blockSize, 1, 1, maxPeriod);
        RampRenderer renderer(1, 1, 8192);
        std::vector<float> out(period);
        float* output[] = {out.data()};
        adapter.process(nullptr, output, 0, renderer);
        EXPECT_TRUE(adapter.isPassingThrough());
        EXPECT_EQ(renderer.blocks, 0u);
        for (int i = 0; i < 4; ++i)
            adapter.process(nullptr, output, period, renderer);
        for (std::uint64_t r = 0; r < renderer.renderedFrames(); ++r)
            ASSERT_EQ(renderer.recordedInput(0, r), 0.0f) << "period " << period << " frame " << r;
    }
}

// The callback runs on the audio thread: no allocation or free on either path.
TEST(BlockSizeAdapterTest, ProcessNeverAllocates) {
    BlockSizeAdapter adapter(blockSize, 2, 2, maxPeriod);
    RampRenderer renderer(2, 2, 64 * maxPeriod);
    std::vector<float> in0(maxPeriod, 0.25f), in1(maxPeriod, 0.5f), out0(maxPeriod), out1(maxPeriod);
    const float* input[] = {in0.data(), in1.data()};
    float* output[] = {out0.data(), out1.data()};
    const std::uint32_t periods[] = {512, 512, 441, 100, 4096, 1, 512, 2000};
    AllocationGuard guard;
    for (std::uint32_t period : periods)
        adapter.process(input, output, period, renderer);
    adapter.process(nullptr, nullptr, 300, renderer);
    EXPECT_FALSE(adapter.isPassingThrough());
}

}  // namespace fuzzmoor::test
