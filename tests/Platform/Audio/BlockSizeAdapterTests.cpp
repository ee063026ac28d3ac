#include "Platform/Audio/BlockSizeAdapter.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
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

// Where the adapter lets silence into one side of the stream: `length` frames
// at `at` (device frames for the output, engine frames for the input).
struct Gap {
    std::uint64_t at = 0;
    std::uint32_t length = 0;
};

struct PeriodCase {
    std::string name;
    std::function<std::uint32_t(std::uint64_t callback)> period;
    /// The latency it settles on, and whether it still passes through.
    std::uint32_t latency;
    /// Silence in the device output before the rendered frames go on (the
    /// divided path), and in the engine's input (the on-demand path).
    std::optional<Gap> outputGap;
    std::optional<Gap> inputGap;
};

std::uint32_t scrambled(std::uint64_t n) {
    // Deterministic, spread over 1...2048 with the block size itself among them.
    const std::uint64_t x = (n * 2654435761u) ^ (n >> 3);
    return n % 7 == 3 ? blockSize : static_cast<std::uint32_t>(x % 2048) + 1;
}

std::vector<PeriodCase> periodCases() {
    constexpr std::uint32_t lastFrame = blockSize - 1;
    return {
        {"512", [](std::uint64_t) { return 512u; }, 0, {}, {}},
        {"256", [](std::uint64_t) { return 256u; }, 256, Gap{0, 256}, {}},
        {"128", [](std::uint64_t) { return 128u; }, 384, Gap{0, 384}, {}},
        {"64", [](std::uint64_t) { return 64u; }, 448, Gap{0, 448}, {}},
        {"1024", [](std::uint64_t) { return 1024u; }, lastFrame, {}, Gap{0, lastFrame}},
        {"441", [](std::uint64_t) { return 441u; }, lastFrame, {}, Gap{0, lastFrame}},
        {"100", [](std::uint64_t) { return 100u; }, lastFrame, {}, Gap{0, lastFrame}},
        {"1", [](std::uint64_t n) { return n < 2000 ? 1u : 4096u; }, lastFrame, Gap{0, lastFrame}, Gap{2000, 0}},
        {"varying", [](std::uint64_t n) { return n == 0 ? 300u : scrambled(n); }, lastFrame, {}, Gap{0, lastFrame}},
        {"64ThenVarying", [](std::uint64_t n) { return n < 100 ? 64u : scrambled(n); }, lastFrame, Gap{0, 448},
         Gap{6400, 63}},
        {"256Then128", [](std::uint64_t n) { return n < 100 ? 256u : 128u; }, lastFrame, Gap{0, 256},
         Gap{25600, 255}},
        {"blockThenVarying", [](std::uint64_t n) { return n < 10 ? blockSize : n == 10 ? 300u : scrambled(n); },
         lastFrame, {}, Gap{10 * blockSize, lastFrame}},
        {"blockThenShorter", [](std::uint64_t n) { return n < 3 ? blockSize : 256u; }, 256, Gap{3 * blockSize, 256},
         {}},
        {"blockThenLonger", [](std::uint64_t n) { return n < 3 ? blockSize : 1536u; }, lastFrame, {},
         Gap{3 * blockSize, lastFrame}},
    };
}

void PrintTo(const PeriodCase& c, std::ostream* os) { *os << c.name; }

/// Frame `t` of a stream that is `source` with `gap` let in: silence (0)
/// inside the gap, else the source frame it lands on, shifted past the gap.
float withGap(std::uint64_t t, const std::optional<Gap>& gap, float (*source)(std::uint64_t)) {
    if (!gap || t < gap->at) return source(t);
    if (t < gap->at + gap->length) return 0.0f;
    return source(t - gap->length);
}

class BlockSizeAdapterPeriods : public ::testing::TestWithParam<PeriodCase> {};

}  // namespace

// Ten seconds at 48 kHz for each period pattern: the device output is the
// rendered ramp and the engine's input the device's ramp, each frame for frame
// but for the one stretch of silence each path lets in when it starts; the
// two gaps add up to the latency the adapter reports, and the engine's clock
// stays within one block of the device.
TEST_P(BlockSizeAdapterPeriods, OutputAndInputStayContinuousForTenSeconds) {
    const PeriodCase& c = GetParam();
    DeviceRig rig;
    std::uint64_t clockFaults = 0;
    while (rig.deviceFrames < tenSeconds) {
        rig.callback(c.period(rig.callbacks));
        const std::uint64_t rendered = rig.renderer.renderedFrames();
        if (rendered + blockSize <= rig.deviceFrames || rendered >= rig.deviceFrames + blockSize) ++clockFaults;
    }
    EXPECT_EQ(clockFaults, 0u) << "the engine's clock left the device's by a block or more";
    EXPECT_EQ(rig.adapter.renderedBlocks(), rig.renderer.blocks);
    EXPECT_EQ(rig.adapter.deviceFrames(), rig.deviceFrames);
    EXPECT_EQ(rig.extraChannelWrites, 0u);

    EXPECT_EQ(rig.adapter.latencyFrames(), c.latency);
    EXPECT_EQ((c.outputGap ? c.outputGap->length : 0) + (c.inputGap ? c.inputGap->length : 0), c.latency);
    EXPECT_EQ(rig.adapter.isPassingThrough(), !c.outputGap && !c.inputGap);

    // Output: no gap, repeat or stray frame anywhere but the path's own.
    std::uint64_t firstBadOutput = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t t = 0; t < rig.deviceFrames; ++t) {
        const float expected = withGap(t, c.outputGap, DeviceRig::deviceInput);
        if (rig.played[0][t] != expected || rig.played[1][t] != -expected) {
            firstBadOutput = t;
            break;
        }
    }
    EXPECT_EQ(firstBadOutput, std::numeric_limits<std::uint64_t>::max())
        << "output frame " << firstBadOutput << " is " << rig.played[0][firstBadOutput];

    // Input: the device's ramp, unbroken but for the path's one stretch of silence.
    std::uint64_t firstBadInput = std::numeric_limits<std::uint64_t>::max();
    for (std::uint64_t r = 0; r < rig.renderer.renderedFrames(); ++r) {
        const float expected = withGap(r, c.inputGap, DeviceRig::deviceInput);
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

// A period that divides the block renders a block in the callback that
// completes its input: a click in the last frame of a block's input is
// rendered in the callback that brought it, and every input frame comes out
// blockSize - P frames later.
TEST(BlockSizeAdapterTest, ADividingPeriodRendersTheBlockInTheCallbackThatCompletesIt) {
    for (const std::uint32_t period : {64u, 128u, 256u}) {
        SCOPED_TRACE(period);
        BlockSizeAdapter adapter(blockSize, 1, 1, period);
        // Plays its input back: the output is the input, blockSize - P late.
        struct Echo final : BlockSizeAdapter::Renderer {
            void renderBlock(const float* const* input, float* const* output) noexcept override {
                std::copy(input[0], input[0] + blockSize, output[0]);
            }
        } echo;
        const std::uint32_t callbacks = 4 * blockSize / period;
        const std::uint64_t click = 2 * blockSize - 1;  // the last frame of the second block's input
        std::vector<float> heard;
        std::optional<std::uint64_t> renderedWithTheClick;
        for (std::uint32_t k = 0; k < callbacks; ++k) {
            std::vector<float> in(period, 0.0f), out(period, untouched);
            const std::uint64_t first = std::uint64_t(k) * period;
            if (click >= first && click < first + period) in[click - first] = 1.0f;
            const float* input[] = {in.data()};
            float* output[] = {out.data()};
            adapter.process(input, output, period, echo);
            heard.insert(heard.end(), out.begin(), out.end());
            if (!renderedWithTheClick && adapter.renderedBlocks() == 2) renderedWithTheClick = k;
        }
        const auto at = std::find(heard.begin(), heard.end(), 1.0f) - heard.begin();
        EXPECT_EQ(static_cast<std::uint64_t>(at), click + blockSize - period);
        EXPECT_EQ(renderedWithTheClick, click / period);
        EXPECT_EQ(adapter.latencyFrames(), blockSize - period);
    }
}

TEST(BlockSizeAdapterTest, TheLatencyOfAStreamOfOnePeriod) {
    const std::pair<std::uint32_t, std::uint32_t> periodsAndLatencies[] = {
        {512, 0}, {256, 256}, {128, 384}, {64, 448}, {1, 511}, {441, 511}, {1024, 511}, {0, 511},
    };
    for (const auto& [period, latency] : periodsAndLatencies)
        EXPECT_EQ(BlockSizeAdapter::latencyForPeriod(blockSize, period), latency) << period;
}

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
