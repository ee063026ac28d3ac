// The volume pedal: Position 0 silences its wet signal to exact zeros,
// whether it starts there or is moved there; on the board at Mix 1 what is
// left is the equal-power mix's floor, cos(pi / 2) of the dry signal; a lower
// Mix lets the dry signal through.
#include "BrellinFuzzmoor/Pedals/Filter/VolumePedal.h"
#include "tests/BrellinFuzzmoor/Pedals/Filter/FilterResponse.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {
namespace {

constexpr int block = BoardRig::blockSize;

// The smoothed gain falls by a factor of 40 a block and is stored as 0 once
// below 1e-30: exact silence within twenty blocks of the move.
TEST(VolumePedalTest, PositionZeroSilencesTheWetSignalExactly) {
    for (const int moveAt : {0, 4}) {
        SCOPED_TRACE(testing::Message() << "Position 0 from block " << moveAt);
        VolumePedal volume(0, 0);
        if (moveAt == 0) volume.position.set(0.0);
        auto noise = std::make_shared<TestSource>(1, [](int, std::int64_t i) { return std::sin(0.3 * static_cast<double>(i)); });
        noise->running = true;
        GeneratorHarness h;
        const brellin::ValidGeneratorInput wet = volume.effect(noise);
        for (int b = 0; b < 40; ++b) {
            if (b == moveAt) volume.position.set(0.0);
            const std::vector<double> out = h.pull(wet, {.busOffset = 0, .length = block}).channel(0);
            const double peak = std::fabs(*std::max_element(out.begin(), out.end(), [](double a, double c) {
                return std::fabs(a) < std::fabs(c);
            }));
            if (b < moveAt) {
                EXPECT_GT(peak, 0.9) << "block " << b;
            }
            if (b >= moveAt + 20 || moveAt == 0) {
                EXPECT_EQ(peak, 0.0) << "block " << b;
            }
        }
    }
}

/// The board's output bus over `blocks` blocks of noise through `volume`.
std::vector<float> play(const std::shared_ptr<VolumePedal>& volume, int blocks, std::vector<float>& input) {
    BoardRig rig;
    rig.board().add(volume);
    input = whiteNoise(static_cast<std::size_t>(blocks) * block, 0.5);
    rig.setInput(input);
    return rig.render(blocks, {static_cast<int>(rig.board().outputBus().index)})[0];
}

struct MixCase {
    double mix;
    /// The share of the dry signal the equal-power mix passes.
    double dryShare;
};

class VolumeMixTest : public testing::TestWithParam<MixCase> {};

TEST_P(VolumeMixTest, AtPositionZeroThePedalPassesOnlyItsDryShare) {
    auto volume = std::make_shared<VolumePedal>(0, 0);
    volume->position.set(0.0);
    volume->setMix(GetParam().mix);
    std::vector<float> in;
    const std::vector<float> out = play(volume, 4, in);
    for (std::size_t n = 0; n < out.size(); ++n)
        ASSERT_NEAR(out[n], GetParam().dryShare * in[n], 1e-7 * std::fabs(in[n])) << "frame " << n;
}

INSTANTIATE_TEST_SUITE_P(Mixes, VolumeMixTest,
                         testing::Values(MixCase{1.0, std::cos(std::numbers::pi / 2.0)},  // about 6e-17: silent
                                         MixCase{0.5, std::cos(std::numbers::pi / 4.0)}));

}  // namespace
}  // namespace fuzzmoor::test
