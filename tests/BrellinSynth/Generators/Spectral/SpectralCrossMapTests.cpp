// The cross map: the gain of every bin from the side chain's shape, the floor
// and the mode, a held template, the two normalisations, and the frames it
// leaves alone.
#include "BrellinSynth/Generators/Spectral/SpectralCrossMap.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

// N = 8 gives five bins: DC at 0, interior bins 1 to 3 and Nyquist at 4. The five-element lists
// below are in that order.
constexpr int n = 8;

/// A frame of N = 8 holding `bins` (0...4) as magnitudes, DC and Nyquist
/// positive, every interior phase 0.5.
void load(SpectralBuffer& frame, const std::vector<float>& bins) {
    frame.setDcValue(bins[0]);
    frame.setNyquistValue(bins[4]);
    for (int k = 1; k < 4; ++k) {
        frame.setInteriorMagnitude(k, bins[k]);
        frame.setInteriorPhase(k, 0.5f);
    }
}

std::vector<float> magnitudes(const SpectralBuffer& frame) {
    std::vector<float> bins;
    for (int k = 0; k <= 4; ++k) bins.push_back(frame.magnitude(k));
    return bins;
}

/// What a frame of all 2s becomes against `side`.
std::vector<float> filtered(SpectralCrossMap& map, const std::vector<float>& side) {
    SpectralBuffer frame(n), sideFrame(n);
    load(frame, {2, 2, 2, 2, 2});
    load(sideFrame, side);
    map.process(frame, sideFrame, SynthGraph{});
    for (int k = 1; k < 4; ++k) EXPECT_EQ(frame.phase(k), 0.5f) << "phases are not touched";
    return magnitudes(frame);
}

SpectralCrossMap mapOf(double mode, double floor = 0.0) {
    return SpectralCrossMap({.fftSize = n, .normalization = CrossMapNormalization::maxMagnitude, .floor = floor, .mode = mode});
}

// With t the normalised side chain and depth = min(|mode|, 1), a positive mode gives the gain 1 -
// depth + depth · t and a negative one 1 - depth · t. At mode 0.5 and t = 0.25 that is 0.625, so 2
// becomes 1.25; at -0.5 it is 0.875, giving 1.75.
TEST(SpectralCrossMapTest, EachBinTakesTheGainItsTemplateFloorAndModeGive) {
    // The side chain's shape over its strongest bin: 0.25, 0.5, 1, 0.125, 0.
    const std::vector<float> shape = {1, 2, 4, 0.5f, 0};
    struct Case {
        std::string name;
        double mode;
        double floor;
        std::vector<float> side;
        std::vector<float> expected;
    };
    // The floor comes before the inversion: with floor 0 a bin at t = 0 gets 1 - depth even in
    // negative modes, so the last bin at mode -2 is 0 and not 2. In the silent case the peak of
    // 1e-8 counts as silence; dividing by it would blow the bins up to 0.1 and 1.
    const std::vector<Case> cases = {
        {"a silent side chain at full depth is silence", 1.0, 0.0, {1e-9f, 0, 1e-8f, 0, 0}, {0, 0, 0, 0, 0}},
        {"mode 1 is the side chain's shape", 1.0, 0.0, shape, {0.5f, 1, 2, 0.25f, 0}},
        {"above 1 is full depth", 2.0, 0.0, shape, {0.5f, 1, 2, 0.25f, 0}},
        {"at -1 and below, full depth inverted", -2.0, 0.0, shape, {1.5f, 1, 0, 1.75f, 0}},
        {"half depth", 0.5, 0.0, shape, {1.25f, 1.5f, 2, 1.125f, 1}},
        {"half depth inverted", -0.5, 0.0, shape, {1.75f, 1.5f, 1, 1.875f, 1}},
        {"mode 0 passes the frame", 0.0, 0.0, shape, {2, 2, 2, 2, 2}},
        {"NaN mode passes the frame", std::nan(""), 0.0, shape, {2, 2, 2, 2, 2}},
        // At or below the floor a bin gets 1 - depth.
        {"the floor", 0.5, 0.25, shape, {1, 1.5f, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new map for each case keeps the template of one from reaching the next.
        SpectralCrossMap map = mapOf(c.mode, c.floor);
        EXPECT_EQ(filtered(map, c.side), c.expected);
    }
}

TEST(SpectralCrossMapTest, AHeldTemplateKeepsFilteringByTheCapturedShape) {
    SpectralCrossMap map = mapOf(1.0);
    EXPECT_EQ(filtered(map, {1, 2, 4, 0.5f, 0}), (std::vector<float>{0.5f, 1, 2, 0.25f, 0}));
    map.setFreeze(true);
    EXPECT_TRUE(map.freeze());
    // While held, the map ignores the new side chain: bin 2 keeps its gain of 1 although its side
    // bin is now 0.
    EXPECT_EQ(filtered(map, {4, 4, 0, 4, 4}), (std::vector<float>{0.5f, 1, 2, 0.25f, 0}));
    EXPECT_EQ(map.templateMagnitude(2), 1.0f);
    map.setFreeze(false);
    // After release the same side chain is captured at once. Over its peak of 4 it gives gains of
    // 1, 1, 0, 1, 1.
    EXPECT_EQ(filtered(map, {4, 4, 0, 4, 4}), (std::vector<float>{2, 2, 0, 2, 2}));

    // A held template of silence lets nothing through, the real bins included.
    filtered(map, {0, 0, 0, 0, 0});
    map.setFreeze(true);
    EXPECT_EQ(filtered(map, {1, 2, 3, 4, 5}), (std::vector<float>{0, 0, 0, 0, 0}));
}

TEST(SpectralCrossMapTest, TheRealBinsKeepTheirSignsAndOtherFramesPassUntouched) {
    SpectralCrossMap map = mapOf(1.0);
    SpectralBuffer frame(n), side(n);
    load(frame, {2, 2, 2, 2, 2});
    frame.setDcValue(-2.0f);
    frame.setNyquistValue(-2.0f);
    // Over the peak of 4, DC gets the gain 2/4 and Nyquist 1/4, so -2 becomes -1 and -0.5. The
    // gain scales the signed value, where going through a magnitude would lose the sign.
    load(side, {2, 4, 4, 4, 1});
    map.process(frame, side, SynthGraph{});
    EXPECT_EQ(frame.dcValue(), -1.0f);
    EXPECT_EQ(frame.nyquistValue(), -0.5f);

    SpectralBuffer larger(16), invalid(n), invalidSide(n);
    load(frame, {2, 2, 2, 2, 2});
    load(invalid, {2, 2, 2, 2, 2});
    // This shape differs from the last usable one on purpose: had it been captured, the template
    // at bin 1 would be 0 and not 4/4 = 1.
    load(invalidSide, {1, 0, 0, 0, 0});
    invalid.invalidate();
    invalidSide.invalidate();
    // Four calls each have one thing wrong: an invalid frame, an invalid side chain, a side chain
    // of another size, and a frame of another size.
    map.process(invalid, side, SynthGraph{});
    map.process(frame, invalidSide, SynthGraph{});
    map.process(frame, larger, SynthGraph{});
    map.process(larger, side, SynthGraph{});
    // If the map had run, DC would have been scaled to 1, so five 2s show that these frames were
    // passed over.
    EXPECT_EQ(magnitudes(invalid), (std::vector<float>{2, 2, 2, 2, 2}));
    EXPECT_EQ(magnitudes(frame), (std::vector<float>{2, 2, 2, 2, 2}));
    EXPECT_EQ(larger.magnitude(3), 0.0f);
    EXPECT_EQ(map.templateMagnitude(1), 1.0f) << "the template is the last usable side chain's";
}

// Unlike the peak normalisation, this divisor is fixed by N and the window and ignores how loud
// the side chain is. With the rectangular window it is 8, so a side bin of 4 gives a template of
// 0.5 where the peak would give 1.
TEST(SpectralCrossMapTest, WindowScaleDividesByTheWindowsScaleAndNothingElse) {
    struct Case {
        WindowKind window;
        float scaler;
    };
    // The products are worked out in double and rounded to float once, because the scaler is
    // compared for exact equality.
    const Case cases[] = {{WindowKind::rectangular(), 8.0f},
                          {WindowKind::hann(), static_cast<float>(8.0 * 0.6369426751592 * 0.5)},
                          {WindowKind::hamming(), static_cast<float>(8.0 * 0.54 * 0.5)}};
    for (const Case& c : cases) {
        SpectralCrossMap map({.fftSize = n, .normalization = CrossMapNormalization::windowScale, .window = c.window});
        EXPECT_EQ(map.windowScaler(), c.scaler);
        filtered(map, {1, 2, 4, 0.5f, 0});
        EXPECT_EQ(map.templateMagnitude(2), 4.0f * (1.0f / c.scaler));
    }
    // Normalising by the peak involves no window, and the scaler then reads 1.
    EXPECT_EQ(mapOf(1.0).windowScaler(), 1.0f);
    // Mode and floor are stored as given. The limit to full depth applies when gains are computed,
    // so the getter returns 7 although the map acts as it would at 1.
    SpectralCrossMap stored = mapOf(7.0, -3.0);
    EXPECT_EQ(stored.mode(), 7.0);
    EXPECT_EQ(stored.floor(), -3.0);
}

TEST(SpectralCrossMapTest, ItsFramesAllocateNothing) {
    SpectralCrossMap map({.fftSize = 4096, .normalization = CrossMapNormalization::maxMagnitude, .floor = 0.0, .mode = 1.0});
    SpectralBuffer frame(4096), side(4096);
    // One bin above silence makes the first call normalise a real peak and not take the silent
    // case.
    side.setInteriorMagnitude(100, 3.0f);
    AllocationGuard guard;
    // The first call captures a template and the second, after the freeze, filters by the held
    // one, so both paths run under the guard.
    map.process(frame, side, SynthGraph{});
    map.setFreeze(true);
    map.process(frame, side, SynthGraph{});
}

// The two refused windows are tried with windowScale, the normalisation that needs a scale for its
// window. The last case leaves everything but the size at its default, so 12 alone is what stops
// it.
TEST(SpectralCrossMapDeathTest, OnlyThreeWindowsHaveAScaleAndOnlyPowersOfTwoASize) {
    EXPECT_DEATH(SpectralCrossMap({.fftSize = 8, .normalization = CrossMapNormalization::windowScale,
                                   .window = WindowKind::blackmanHarris()}),
                 "rectangular, hann or hamming");
    EXPECT_DEATH(SpectralCrossMap({.fftSize = 8, .normalization = CrossMapNormalization::windowScale,
                                   .window = WindowKind::kaiser(4.0)}),
                 "rectangular, hann or hamming");
    EXPECT_DEATH(SpectralCrossMap({.fftSize = 12}), "power of two of at least 4");
}

}  // namespace
}  // namespace fuzzmoor::test
