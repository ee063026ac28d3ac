// The input nodes that carry a signal from bus to bus: the feed writer, the
// live input's pass-through and the test loop's tap, rendered on the stepping
// driver from the engine's hardware input at 48 kHz, block 512, control block 64.
#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/TestLoopTap.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// Renders single nodes that copy one bus to another and compares the target bus with the samples
// fed to the hardware input. PassRig drives the engine one block at a time and keeps the last
// input block, which is what each comparison reads. One parameterized test covers nodes made open
// or muted; a second test changes the mute while the node is running, by name and through its
// node.
constexpr int blockSize = 512;
constexpr int hardwareInput = 2;  // the driver's one input, after the two outputs
constexpr int target = 10;

struct PassRig {
    PassRig() { rig.engine->start(); }
    // Runs before the rig member is destroyed, so the engine is stopped while it still exists.
    ~PassRig() { rig.drainFreesAndStop(); }

    /// Renders one block with the next stretch of a 441 Hz sine on the input.
    void step() {
        input.assign(blockSize, 0.0f);
        // The phase follows the running sample count. A 512-sample block holds 4.704 periods of
        // 441 Hz, so neighbouring blocks differ and a node that repeated an old block would be
        // caught.
        for (int k = 0; k < blockSize; ++k)
            input[static_cast<std::size_t>(k)] =
                static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 441.0 * double(rendered + k) / 48000.0));
        rig.driver->step(1, {input});
        rendered += blockSize;
    }

    EngineRig rig{[](SynthesisEngineConfig& config) { config.controlBlockSize = 64; }};
    std::vector<float> input;
    long rendered = 0;
};

struct PassCase {
    const char* name;
    // The feed row ignores the mute argument; the tap rows pass it on through makeMuted.
    std::function<std::shared_ptr<SynthesizerBase>(int from, int to, double mute)> make;
    double mute;
    bool copies;
};

// Lets GoogleTest print a failing parameter by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& out, const PassCase& c) { return out << c.name; }

template <class Tap>
std::shared_ptr<SynthesizerBase> makeMuted(int from, int to, double mute) {
    auto tap = std::make_shared<Tap>(typename Tap::Parameters{.inputBusIndex = from, .outputBusIndex = to});
    EXPECT_EQ(tap->inputMute(), 0.0) << "made open";
    tap->setInputMute(mute);
    return tap;
}

const PassCase passCases[] = {
    {"feed", [](int from, int to, double) {
         return std::make_shared<FeedPassThrough>(FeedPassThrough::Parameters{.inputBusIndex = from,
                                                                              .outputBusIndex = to});
     }, 0.0, true},
    {"hardwareOpen", makeMuted<HardwareInputPassThrough>, 0.0, true},
    {"hardwareMuted", makeMuted<HardwareInputPassThrough>, 1.0, false},
    {"tapOpen", makeMuted<TestLoopTap>, 0.0, true},
    {"tapMuted", makeMuted<TestLoopTap>, 1.0, false},
};

class PassThroughTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassThroughTest, CopiesItsInputSampleForSampleOrWritesSilenceWhenMuted) {
    const PassCase& c = GetParam();
    PassRig pass;
    pass.rig.engine->add(c.make(hardwareInput, target, c.mute));
    // The comparison is exact and starts with the very first block, so a node made muted must be
    // silent at once, with no ramp.
    for (int b = 0; b < 4; ++b) {
        pass.step();
        const std::vector<float> out = pass.rig.bus(target);
        if (c.copies) {
            ASSERT_EQ(out, pass.input) << "block " << b;
        } else {
            ASSERT_EQ(out, std::vector<float>(blockSize, 0.0f)) << "block " << b;
        }
    }
}

// GoogleTest builds test names from these strings, so each must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(InputNodes, PassThroughTest, ::testing::ValuesIn(passCases),
                         [](const auto& info) { return std::string(info.param.name); });

template <class Tap>
void expectLiveMuteByName() {
    PassRig pass;
    auto tap = std::make_shared<Tap>(typename Tap::Parameters{.inputBusIndex = hardwareInput, .outputBusIndex = target});
    pass.rig.engine->add(tap);
    ASSERT_EQ(tap->parameterTable().size(), 1u);
    pass.step();
    ASSERT_EQ(pass.rig.bus(target), pass.input);

    // A live write ramps over the next block, then holds.
    tap->updateParameter("inputMute", 1.0);
    EXPECT_EQ(tap->inputMute(), 1.0);
    // The first step carries the ramp and the second is wholly muted; comparing after one step
    // would see a partly faded block.
    pass.step();
    pass.step();
    EXPECT_EQ(pass.rig.bus(target), std::vector<float>(blockSize, 0.0f)) << "muted";

    // Opens the mute through its node rather than by name, so both ways of writing it are covered.
    tap->inputMuteNode()->update(0.0);
    pass.step();
    pass.step();
    EXPECT_EQ(pass.rig.bus(target), pass.input) << "open again";
}

TEST(PassThroughLiveTest, InputMuteIsLiveUnderItsOwnNameForBothTaps) {
    {
        SCOPED_TRACE("hardware input");
        expectLiveMuteByName<HardwareInputPassThrough>();
    }
    {
        SCOPED_TRACE("test loop tap");
        expectLiveMuteByName<TestLoopTap>();
    }
}

}  // namespace
}  // namespace fuzzmoor::test
