// Every starter rig, loaded from its installed entry as the library loads a
// rig (keeping the live input, applying no layout), plays the plucked string
// on the stepping driver (48 kHz, block 512, control block 64) with the render
// under the audio-thread guard, and dies away once the playing stops. Two
// rigs' values are measured where they sound: rig 4's dotted-eighth echoes
// and rig 2's amplifier gain.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigLibrary.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalKindChecks.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int sampleRate = 48000;
constexpr int blockSize = SessionRig::blockSize;

const std::vector<RigEntry>& installed() {
    static const std::vector<RigEntry> entries = [] {
        DrainedMainExecutor main;
        return FactoryRigLibrary::makeEntries();
    }();
    return entries;
}

double rms(const std::vector<float>& side, std::size_t from, std::size_t length) {
    double energy = 0.0;
    for (std::size_t n = from; n < from + length; ++n) energy += static_cast<double>(side[n]) * side[n];
    return std::sqrt(energy / static_cast<double>(length));
}

/// A session on live input channel 0 holding the rig, loaded as the library loads one.
void loadStarterRig(SessionRig& rig, std::size_t index) {
    ASSERT_LT(index, installed().size());
    rig.fuzzmoor->loadRig(installed()[index].state(), true);
    EXPECT_EQ(rig.fuzzmoor->inputSource.get(), InputSource::liveInput(0)) << "the live input stays";
    EXPECT_EQ(rig.engine().numInputChannels(), 1) << "the layout stays";
    EXPECT_EQ(rig.engine().numOutputChannels(), 2);
}

class EveryStarterRig : public testing::TestWithParam<std::size_t> {};

TEST_P(EveryStarterRig, PlaysThePluckedStringAndDiesAwayWhenItStops) {
    constexpr int playedFrames = 2 * sampleRate;
    constexpr int blocks = 4 * sampleRate / blockSize;
    const TempFolder folder;
    const std::vector<float> plucks = loopedPluckedString(folder, playedFrames / blockSize + 1);
    SessionRig rig({}, InputSource::liveInput(0));
    ASSERT_NO_FATAL_FAILURE(loadStarterRig(rig, GetParam()));
    rig.start();
    rig.setInput([&](std::int64_t n) { return n < playedFrames ? static_cast<double>(plucks[n]) : 0.0; });
    const auto heard = rig.renderGuarded(blocks);
    ASSERT_EQ(heard.size(), 2u);
    ASSERT_EQ(heard[0].size(), static_cast<std::size_t>(blocks) * blockSize);

    std::vector<float> played;
    for (std::size_t n = 0; n < static_cast<std::size_t>(playedFrames); ++n) {
        played.push_back(heard[0][n]);
        played.push_back(heard[1][n]);
    }
    expectPlucksEachThird(played, 2, {.heardChannels = {0, 1}, .peak = 4.0f});
    const std::size_t half = sampleRate / 2;
    for (std::size_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        for (std::size_t n = 0; n < heard[side].size(); ++n) {
            ASSERT_TRUE(std::isfinite(heard[side][n])) << n;
            ASSERT_NE(std::fpclassify(heard[side][n]), FP_SUBNORMAL) << n;
            ASSERT_LE(std::abs(heard[side][n]), 4.0f) << n;
        }
        EXPECT_LT(rms(heard[side], heard[side].size() - half, half), rms(heard[side], playedFrames - half, half))
            << "nothing runs away once the playing stops";
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryStarterRig, testing::Range<std::size_t>(0, 18), [](const auto& info) {
    std::string name = std::to_string(info.param + 1);
    for (const char c : FactoryRigLibrary::all()[info.param].name)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
});

TEST(StarterRigValuesTest, TheDottedEighthAnthemEchoesADottedEighthApartAt120Bpm) {
    constexpr int blocks = 2 * sampleRate / blockSize;
    SessionRig rig({}, InputSource::liveInput(0));
    ASSERT_NO_FATAL_FAILURE(loadStarterRig(rig, 3));
    rig.start();
    rig.setInput([](std::int64_t n) { return n == 0 ? 1.0 : 0.0; });
    const std::vector<float> out = rig.render(blocks)[0];

    // The strongest repetition between 0.25 s and 0.5 s: past the amplifier's
    // and the plate's own smear of the click, and short of the next echo's.
    const auto correlation = [&](std::size_t lag) {
        double sum = 0.0;
        for (std::size_t n = 0; n + lag < out.size(); ++n) sum += static_cast<double>(out[n]) * out[n + lag];
        return sum;
    };
    std::size_t best = 0;
    double strongest = -1.0;
    for (std::size_t lag = sampleRate / 4; lag <= sampleRate / 2; ++lag) {
        const double c = correlation(lag);
        if (c > strongest) {
            strongest = c;
            best = lag;
        }
    }
    EXPECT_NEAR(static_cast<double>(best) / sampleRate, 0.375, 0.002);
}

TEST(StarterRigValuesTest, TheChorusCathedralsAmplifierPlaysAtItsOwnGainNotItsMakers) {
    SessionRig rig({}, InputSource::liveInput(0));
    ASSERT_NO_FATAL_FAILURE(loadStarterRig(rig, 1));
    const auto pedals = rig.fuzzmoor->allPedals();
    const auto amp = std::find_if(pedals.begin(), pedals.end(),
                                  [](const auto& pedal) { return pedal->displayName() == "Fullerton Reverb"; });
    ASSERT_NE(amp, pedals.end());
    EXPECT_EQ(parameterNode(**amp, "gain")->value(), 3.5) << "the maker's 5.08 is replaced";
}

}  // namespace
}  // namespace fuzzmoor::test
