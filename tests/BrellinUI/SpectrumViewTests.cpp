// The spectrum view over a spectrum capture: the curve and the waterfall by
// their pixels, the history's bound, the settings it refuses, and a 1 kHz
// tone through the engine drawn as one peak where the log axis puts it.
#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"
#include "BrellinUI/BrellinSpectrumView.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ui/ImageChecks.h"
#include "tests/support/ui/UiTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fuzzmoor::test {
namespace {

using namespace brellin::ui;
using namespace std::chrono_literals;

/// Publishes one frame whose interior bins hold `magnitude(k)`.
template <class Magnitude>
void publish(brellin::SpectrumCapture& capture, Magnitude magnitude) {
    brellin::SpectralBuffer frame(capture.fftSize());
    frame.setDcValue(0.0f);
    frame.setNyquistValue(0.0f);
    for (int k = 1; k < frame.halfSize(); ++k) frame.setInteriorMagnitude(k, static_cast<float>(magnitude(k)));
    capture.process(frame, brellin::SynthGraph{});
}

PixelTest greenTrace() { return hueOf(KitColors::green(), 0.05); }

/// The highest trace pixel's x: where the loudest bin is drawn.
std::optional<int> peakX(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y)
        if (const auto span = horizontalSpan(picture, y, greenTrace())) return (span->first + span->last) / 2;
    return std::nullopt;
}

class SpectrumViewTest : public UiTest {
protected:
    std::shared_ptr<brellin::SpectrumCapture> capture = std::make_shared<brellin::SpectrumCapture>(2048);
};

TEST_F(SpectrumViewTest, ABadSettingOrNoCaptureIsRefusedAndNegativeRowsMeanTheCurve) {
    EXPECT_THROW(BrellinSpectrumView(capture, 0, 20, 20000, -100, 0, 0), std::invalid_argument);
    EXPECT_THROW(BrellinSpectrumView(capture, 48000, 20, 20, -100, 0, 0), std::invalid_argument);
    EXPECT_THROW(BrellinSpectrumView(capture, 48000, 20, 20000, 0, -100, 0), std::invalid_argument);
    EXPECT_THROW(BrellinSpectrumView(nullptr, 48000, 20, 20000, -100, 0, 0), std::invalid_argument);
    EXPECT_EQ(BrellinSpectrumView(capture, 48000, 20, 20000, -100, 0, -5).waterfallRows(), 0);
}

TEST_F(SpectrumViewTest, TheCurveTracesTheLoudestBinWhereTheLogAxisPutsIt) {
    BrellinSpectrumView view(capture, 48000, 20, 20000, -120, -10, 0);
    show(view, {1000, 200});
    const QImage before = grab(view, "before-any-frame");  // zeros: along the bottom edge
    EXPECT_GT(countPixels(before, QRect(0, 196, 1000, 4), greenTrace()), 500);
    EXPECT_EQ(countPixels(before, QRect(0, 0, 1000, 190), greenTrace()), 0);
    EXPECT_GT(countPixels(before, QRect(0, 0, 1000, 1), [](const QColor& c) { return c.lightness() > 30; }), 500)
        << "ceilDB -10: the 0 dB line on the top edge";

    publish(*capture, [](int k) { return k == 43 ? 1e-2 : 1e-9; });  // 1007.8 Hz
    main().advance(34ms);
    const QImage peak = grab(view, "one-peak");
    const auto x = peakX(peak);
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR(*x, std::log(43 * 23.4375 / 20) / std::log(1000.0) * 1000, 2);

    // Nothing published since: no copy, no redraw.
    const auto magnitudes = view.magnitudes();
    main().advance(34ms);
    EXPECT_EQ(view.magnitudes(), magnitudes);
}

TEST_F(SpectrumViewTest, TheWaterfallPaintsNewestOnTopAndKeepsNoMoreRowsThanAsked) {
    BrellinSpectrumView view(capture, 48000, 20, 20000, -100, 0, 4);
    show(view, {400, 100});  // shown: the first poll reads the silent capture
    const QImage silent = grab(view, "silence");
    EXPECT_EQ(countPixels(silent, QRect(2, 2, 396, 22), near(Qt::black, 2)), 396 * 22) << "silence is black";
    EXPECT_TRUE(pixelNear(silent, 200, 60, KitColors::plotPanel(), 2)) << "rows not yet filled";

    publish(*capture, [](int) { return 1.0; });  // every bin at 0 dB: bright green
    for (int poll = 0; poll < 6; ++poll) main().advance(34ms);
    EXPECT_EQ(view.historySize(), 4u) << "never more than the rows";
    publish(*capture, [](int) { return 0.0; });
    main().advance(34ms);
    const QImage rows = grab(view, "newest-on-top");
    EXPECT_TRUE(pixelNear(rows, 200, 12, Qt::black, 2)) << "the newest row: silence";
    const QColor loud = QColor::fromHsvF(0.33f, 1.0f, 1.0f);
    EXPECT_TRUE(pixelNear(rows, 200, 37, loud, 2));
    EXPECT_TRUE(pixelNear(rows, 200, 87, loud, 2));
    EXPECT_TRUE(pixelNear(rows, 399, 50, KitColors::plotPanel(), 2)) << "right of the last column: no stripe ends there";

    // A view 1.5 pixels wide has one column, which is never drawn.
    BrellinSpectrumView sliver(capture, 48000, 20, 20000, -100, 0, 4);
    show(sliver, {1, 100});
    sliver.resize(1, 100);
    main().advance(34ms);
    EXPECT_TRUE(pixelNear(grab(sliver, "one-column"), 0, 50, KitColors::plotPanel(), 2));
}

/// A 1 kHz sine into an analysis-only spectral chain that feeds the capture.
class ToneAnalyser final : public brellin::SynthesizerBase {
public:
    explicit ToneAnalyser(std::shared_ptr<brellin::SpectrumCapture> capture) : _capture(std::move(capture)) {}
    void build() override {
        auto tone = std::make_shared<brellin::OscSin::Audio>(brellin::OscSin::Parameters{.freq = 1000.0, .mul = 0.5});
        auto chain = std::make_shared<brellin::SpectralChain::Audio>(brellin::SpectralChain::Parameters{
            .input = tone, .fftSize = 2048, .hopSize = 512,
            .stages = {brellin::SpectralStage::mono(_capture)}, .analyzeOnly = true});
        output(brellin::ValidBus(std::int64_t{0}), chain);
    }

private:
    std::shared_ptr<brellin::SpectrumCapture> _capture;
};

TEST_F(SpectrumViewTest, AOneKilohertzToneThroughTheEngineIsOnePeakAt566) {
    EngineRig rig;
    ASSERT_EQ(rig.engine->sampleRate(), 48000.0);
    rig.engine->start();
    rig.engine->add(std::make_shared<ToneAnalyser>(capture));
    rig.driver->setGuardRenderThread(true);
    {
        AllocationGuard guard;
        const AllocationGuard::Pause testThread;
        rig.driver->step(12);
    }
    rig.driver->setGuardRenderThread(false);
    ASSERT_GT(capture->publicationCount(), 0u);

    // The capture holds the transform's own magnitudes: a 0.5 sine peaks
    // near +56 dB, so the axis reaches above that.
    BrellinSpectrumView view(capture, 48000, 20, 20000, -60, 80, 0);
    show(view, {1000, 200});
    const auto x = peakX(grab(view, "one-kilohertz"));
    ASSERT_TRUE(x.has_value());
    EXPECT_NEAR(*x, std::log(1000.0 / 20) / std::log(1000.0) * 1000, 3);
    rig.drainFreesAndStop();
}

}  // namespace
}  // namespace fuzzmoor::test
