// What drawing costs the views, offscreen: one frame of each view rendered
// into an image (QWidget::render), against a reference that draws the same
// primitives with a bare QPainter on an image of the same size, in the same
// process. The difference is what the widget machinery adds to the drawing
// itself (the render's own setup, the view's geometry and text work).
//
// - Knob, 50 x 70: the face, the rotated pointer, the caption and the value.
// - CPU view, 300 x 40: two rows of caption, track, fill and percentage.
// - Scope, 1000 x 400, 3 and 4 lanes of 2048 samples: panel, centre lines,
//   separators and one antialiased one-pixel polyline per lane, the rounded
//   corners cut last.
//
// Aim: each view at most 1.5 times its reference. Run with repetitions and
// interleaving for the summary's ranges:
//   UiPaintBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerCentsMeter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/ParameterKnob.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

namespace {

using namespace brellin::ui;

constexpr int scopeSamples = 2048;

QApplication& application() {
    static QApplication* made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "UiPaintBench";
        static char* argv[] = {name, nullptr};
        auto* app = new QApplication(argc, argv);
        applyHouseStyle(*app);
        return app;
    }();
    return *made;
}

QImage canvas(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(KitColors::window());
    return image;
}

/// A shown widget and the image it renders into.
template <class View>
struct Rendered {
    template <class... Args>
    Rendered(QSize size, Args&&... args) : view(std::forward<Args>(args)...), image(canvas(size)) {
        application();
        view.resize(size);
        view.show();  // the views read their models when shown
        QCoreApplication::processEvents();
    }
    void frame() {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    View view;
    QImage image;
};

// ---- Knob ----------------------------------------------------------------------

void BM_KnobView(benchmark::State& state) {
    Rendered<ParameterKnob> knob(QSize(50, 70), "Drive", std::make_shared<brellin::UIParamNode>(7.5),
                                 ParameterRange{1, 20});
    for (auto _ : state) knob.frame();
}

void BM_KnobReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(50, 70));
    const QFont caption = houseFont(TextStyle::caption);
    const QFont digits = houseFont(TextStyle::caption, true);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(KitColors::controlBackground());
        p.drawEllipse(QRectF(0.5, 0.5, 49, 49));
        p.save();
        p.translate(25, 25);
        p.rotate(-35.0);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::accent());
        p.drawRect(QRectF(-1, -22, 2, 14));
        p.restore();
        p.setFont(caption);
        p.setPen(KitColors::primaryText());
        p.drawText(QRect(0, 54, 50, 13), Qt::AlignCenter, QStringLiteral("Drive"));
        p.setFont(digits);
        p.setPen(KitColors::secondary());
        p.drawText(QRect(0, 71, 50, 13), Qt::AlignCenter, QStringLiteral("7.500"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- CPU view ------------------------------------------------------------------

void BM_CPUView(benchmark::State& state) {
    Rendered<BrellinStatusView> view(QSize(300, 40),
                                     BrellinStatusView::Meters{.average = [] { return 0.37; }, .peak = [] { return 0.62; }});
    for (auto _ : state) view.frame();
}

void BM_CPUViewReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(300, 40));
    const QFont digits = houseFont(TextStyle::caption, true);
    QColor track = KitColors::secondary();
    track.setAlphaF(0.15f);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(digits);
        const struct {
            const char* label;
            const char* text;
            double fraction;
            QColor fill;
            int y;
        } rows[] = {{"CPU Avg", "37.0%", 0.37, KitColors::meterGreen(), 0},
                    {"CPU Peak", "62.0%", 0.62, KitColors::meterYellow(), 23}};
        for (const auto& row : rows) {
            p.setPen(KitColors::secondary());
            p.drawText(QRect(0, row.y, 60, 17), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(row.label));
            p.setPen(Qt::NoPen);
            p.setBrush(track);
            const QRectF bar(68, row.y + 5.5, 178, 6);
            p.drawRoundedRect(bar, 2, 2);
            p.setBrush(row.fill);
            p.drawRoundedRect(QRectF(bar.left(), bar.top(), row.fraction * bar.width(), 6), 2, 2);
            p.setPen(KitColors::primaryText());
            p.drawText(QRect(254, row.y, 46, 17), Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(row.text));
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- Scope ---------------------------------------------------------------------

/// A capture of `lanes` buses holding a few cycles of a sine each, published.
std::shared_ptr<brellin::ScopeCapture> filledCapture(int lanes) {
    std::vector<std::int64_t> buses;
    for (int i = 0; i < lanes; ++i) buses.push_back(i);
    auto capture = std::make_shared<brellin::ScopeCapture>(buses, scopeSamples);
    std::vector<float> storage(static_cast<std::size_t>(lanes) * scopeSamples);
    for (int lane = 0; lane < lanes; ++lane)
        for (int k = 0; k < scopeSamples; ++k)
            storage[static_cast<std::size_t>(lane * scopeSamples + k)] =
                static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * (lane + 3) * k / scopeSamples));
    capture->write(storage.data(), lanes, scopeSamples, scopeSamples);
    return capture;
}

void BM_ScopeView(benchmark::State& state) {
    const int lanes = static_cast<int>(state.range(0));
    Rendered<BrellinScopeView> scope(QSize(1000, 400), filledCapture(lanes));
    if (scope.view.channels().size() != static_cast<std::size_t>(lanes)) state.SkipWithError("the scope copied nothing");
    for (auto _ : state) scope.frame();
}

void BM_ScopeReference(benchmark::State& state) {
    application();
    const int lanes = static_cast<int>(state.range(0));
    const auto snapshot = filledCapture(lanes)->snapshot();
    QImage image = canvas(QSize(1000, 400));
    QColor centreColour(Qt::white);
    centreColour.setAlphaF(0.25f);
    QColor separatorColour(Qt::white);
    separatorColour.setAlphaF(0.3f);
    QPolygonF trace(scopeSamples);
    QPen centrePen(centreColour, 0.5);
    centrePen.setCosmetic(true);
    QPen separatorPen(separatorColour, 0.5);
    separatorPen.setCosmetic(true);
    QPen tracePen(Qt::white, 1.0);
    tracePen.setCosmetic(true);
    const QRectF area(0, 0, 1000, 400);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(area, KitColors::plotPanel());
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(area);
        const double laneHeight = 400.0 / lanes;
        for (int lane = 0; lane < lanes; ++lane) {
            const double centre = (lane + 0.5) * laneHeight;
            p.setPen(centrePen);
            p.drawLine(QPointF(0, centre), QPointF(1000, centre));
            if (lane < lanes - 1) {
                p.setPen(separatorPen);
                p.drawLine(QPointF(0, (lane + 1) * laneHeight), QPointF(1000, (lane + 1) * laneHeight));
            }
            const auto& samples = snapshot[static_cast<std::size_t>(lane)];
            for (int k = 0; k < scopeSamples; ++k)
                trace[k] = QPointF(k * 1000.0 / (scopeSamples - 1),
                                   centre - samples[static_cast<std::size_t>(k)] * 0.44 * laneHeight);
            tracePen.setColor(KitColors::lane(lane));
            p.setPen(tracePen);
            p.drawPolyline(trace);
        }
        p.setClipping(false);
        QPainterPath outside;
        outside.setFillRule(Qt::OddEvenFill);
        outside.addRect(area);
        outside.addRoundedRect(area, 4, 4);
        p.fillPath(outside, KitColors::window());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- Tempo strip and tuner row -----------------------------------------------

/// A rig for the toolbar's views to read: nothing renders.
std::shared_ptr<fuzzmoor::Fuzzmoor> idleRig() {
    static const auto engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
    static const auto rig = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::testLoop());
    return rig;
}

void BM_TempoStrip(benchmark::State& state) {
    Rendered<fuzzmoor::ui::TempoView> strip(QSize(300, 34), idleRig());
    strip.view.indicator()->setBeat(0.8);
    for (auto _ : state) strip.frame();
}

void BM_TempoStripReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(300, 34));
    QFont bpm = houseFont(TextStyle::body);
    bpm.setPixelSize(18);
    bpm.setWeight(QFont::DemiBold);
    const QFont body = houseFont(TextStyle::body);
    QColor white35(Qt::white);
    white35.setAlphaF(0.35f);
    QColor white40(Qt::white);
    white40.setAlphaF(0.4f);
    QColor red(0xff, 0x3b, 0x30);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The switch, the track with its marks and marker, the field, the
        // stepper's two buttons and TAP: what the strip shows at 300 px.
        p.setPen(KitColors::separator());
        p.setBrush(KitColors::meterGreen().darker(130));
        p.drawRoundedRect(QRectF(0.5, 4.5, 80, 25), 3, 3);
        p.setPen(Qt::white);
        p.setFont(body);
        p.drawText(QRect(0, 4, 80, 26), Qt::AlignCenter, QStringLiteral("Tempo: On"));
        QPainterPath track;
        track.addRoundedRect(QRectF(90, 9, 150, 16), 4, 4);
        p.save();
        p.setClipPath(track);
        p.fillPath(track, QColor::fromRgbF(0.14f, 0.14f, 0.14f));
        p.setPen(QPen(white35, 1.0));
        p.drawRoundedRect(QRectF(90.5, 9.5, 149, 15), 3.5, 3.5);
        p.fillRect(QRectF(90, 9, 2, 16), white40);
        p.fillRect(QRectF(238, 9, 2, 16), white40);
        QRadialGradient glow(QPointF(220, 17), 13.3);
        red.setAlphaF(0.5f);
        glow.setColorAt(0.0, red);
        red.setAlphaF(0.0f);
        glow.setColorAt(1.0, red);
        p.fillRect(QRectF(206, 9, 28, 16), glow);
        red.setAlphaF(0.8f);
        p.fillRect(QRectF(219, 9, 3, 16), red);
        p.restore();
        p.fillRect(QRectF(250, 5, 44, 24), QColor(0x18, 0x18, 0x1a));
        p.setFont(bpm);
        p.setPen(Qt::white);
        p.drawText(QRect(250, 5, 44, 24), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("120"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_TunerMeter(benchmark::State& state) {
    Rendered<fuzzmoor::ui::TunerCentsMeter> meter(QSize(140, 18));
    meter.view.setCents(19.6);
    for (auto _ : state) meter.frame();
}

void BM_TunerMeterReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(140, 18));
    QColor track(Qt::white);
    track.setAlphaF(0.15f);
    QColor mark(Qt::white);
    mark.setAlphaF(0.5f);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(track);
        p.drawRoundedRect(QRectF(0, 7, 140, 4), 2, 2);
        p.fillRect(QRectF(69.25, -3, 1.5, 10), mark);
        p.fillRect(QRectF(95.8, -7, 3, 18), KitColors::meterRed());
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_TempoStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TempoStripReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunerMeter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunerMeterReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CPUView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CPUViewReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeView)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeReference)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("Knob / bare painter", "BM_KnobView", "BM_KnobReference", "at most 1.5");
        r.printRatioWithRange("CPU view / bare painter", "BM_CPUView", "BM_CPUViewReference", "at most 1.5");
        r.printRatioWithRange("Scope, 3 lanes / bare painter", "BM_ScopeView/3", "BM_ScopeReference/3", "at most 1.5");
        r.printRatioWithRange("Scope, 4 lanes / bare painter", "BM_ScopeView/4", "BM_ScopeReference/4", "at most 1.5");
        r.printRatioWithRange("Tempo strip / bare painter", "BM_TempoStrip", "BM_TempoStripReference", "at most 1.5");
        r.printRatioWithRange("Tuner meter / bare painter", "BM_TunerMeter", "BM_TunerMeterReference", "at most 1.5");
        if (const auto scope = r.cpu("BM_ScopeView/4"))
            std::printf("Scope, 4 lanes: %.3f ms per frame, %.1f %% of the 33.3 ms poll\n", *scope / 1e6,
                        100.0 * *scope / 33.333333e6);
    });
}
