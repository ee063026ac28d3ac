// What drawing costs the views, offscreen: one frame of each view rendered
// into an image (QWidget::render), against a reference that draws the same
// primitives with a bare QPainter on an image of the same size, in the same
// process. The difference is what the widget machinery adds to the drawing
// itself (the render's own setup, the view's geometry and text work).
//
// - Knob, 50 x 70: the face, the rotated pointer, the caption and the value.
//   The knob keeps its drawing until its value changes (as the face's parts
//   and the face's frame do), so an unchanged frame is a copy of it; the
//   turning knob, a new value every frame, draws it all again.
// - CPU view, 300 x 40: two rows of caption, track, fill and percentage.
// - Scope, 1000 x 400, 3 and 4 lanes of 2048 samples: panel, centre lines,
//   separators and one antialiased one-pixel polyline per lane, the rounded
//   corners cut last.
// - The output scope panel, 188 x 146, of the application's engine (one
//   input, two outputs: 3 lanes of 2048 samples): the legend's dots and
//   labels over the oscilloscope, against a bare painter drawing the same.
// - Node tree, 420 x 420, 1000 nodes four deep, all open: the header with its
//   two buttons, the rows on screen (chevron or dot, name, count, tag) and
//   the scroll bar. The reference draws each text with drawText; the view
//   keeps each row's laid-out texts from one frame to the next.
// - Message log, 460 x 360, 200 messages with and without sources, many
//   wrapping: the header, the three chips, the rows on screen (time, capsule,
//   source, wrapped text) and the scroll bar; the reference lays out each
//   text as it draws it. Also what one new message costs a full log: the
//   centre's post, its trim, and the log's rows brought in line (one row laid
//   out, the oldest dropped), against the aim of 2 ms.
// - Envelope, 600 x 200: panel, guide lines, four segments of about 1200
//   steps in all, the loop and release marks; the reference strokes the
//   same points, computed once beforehand.
// - The pedal face's parts: the lit lamp (16 x 16: glow, dot, rim), the
//   footswitch (44 x 44: three circles), the selector dial (its dial,
//   pointer, label and stop), a four-option switch (segments, titles,
//   outline, label), the vertical fader (groove, lit fill, thumb, label,
//   value) and the tempo-sync knob, free (the knob and a "Free" button with
//   its chevron) and synced (the knob dimmed through its opacity effect, the
//   note's glyph, tinted once, scaled onto the button).
// - The note glyph's template: rendering one afresh (what the first request
//   of a division costs) against the cached request every later one makes.
// - Whole pedal faces: the "Overdrive" (one unit), a two-unit amp
//   ("California") and the tallest of the widest faces ("Cali Hi-Gain"), and
//   a row of twelve faces of the common board with their shadows, each
//   against the reference of bench/PedalFaceBench.h (the same drawing, every
//   part from scratch each frame, the shadows from images blurred once); the
//   row also against half a 60 Hz frame. And the time to build a face (its
//   widget tree and first layout) for every registered kind: the median and
//   the worst kind, each kind's own median over the rounds, and apart from
//   them the first face the process builds, which loads the fonts.
// - The looper's face, 660 wide, its timeline playing (a position, a cue stop
//   and the four dots each in a state of their own), against the same
//   reference with the timeline drawn too; and one poll of the timeline over
//   a looper with nothing new (the ten reads and the comparison, no repaint)
//   against the same getters called bare (aim: at most 2 times, and well
//   under 0.1 ms).
// - The split card (mode B) and the stereo route card (route R): panel,
//   title, the picker's segments and the lamps, against a bare painter
//   drawing the same.
// - The rig library's column, 200 x 760, 18 starter rigs and 300 of the
//   player's, scrolled to the middle of "Mine": header, rules, the tab
//   picker, the rows on screen (name and date) and the toolbar, against a
//   bare painter drawing the same texts, rounded rectangles and rules.
// - The board editor, 1000 x 900, one board of eight faces in its flow
//   layout under the header with three saved versions: the whole repaint
//   against the 16.7 ms of a 60 Hz frame (aim: under 1).
// - The XY pad (200 x 240: pad, crosshair, puck, the two text rows) and the
//   multi-slider (400 x 100, 64 bars), each against a bare painter drawing
//   the same.
// - The spectrum curve (1000 x 200, fftSize 2048 at 48 kHz, 20 Hz to 20 kHz)
//   against a bare painter computing and stroking the same polyline; the
//   waterfall (1000 x 400, 200 rows of history) drawn from its kept picture,
//   against every row's every column filled as a rectangle of its own (aim:
//   at least 10 times faster), and one poll with the frame after it (aim:
//   under 33 ms).
// - The board bar, 1100 x 110, eight boards: the left column (the mode's two
//   segments, "All", the crossfade and volume sliders with their captions,
//   the mute button) and eight tabs (frame, outline, title, lamp, "S", "B",
//   level slider), the add button; the reference draws the same rectangles,
//   texts, lamps and slider grooves with a bare painter. The MIDI indicator
//   (two devices: the green symbol and the count) against the symbol's
//   pixmap and the count drawn bare.
// - The stereo width badge, "STEREO" and "MONO": its rounded fill, rim and
//   text against a bare painter drawing the same. The chain router view over
//   a finished router of two boards (two faces each): split card, MASTER,
//   both board panels with their faces and shadows, the merger card; one
//   whole frame against the 16.7 ms of a 60 Hz frame.
// - The event list's transport panel (360 x 300) and the performance screen
//   (480 x 900: the transport over a scrolling column of 8 process panels
//   playing on an engine that never renders), against a bare painter drawing
//   what the view's widget tree shows, found once: the same texts, fonts and
//   colours at the same places, the dots as circles, the dividers, buttons,
//   sliders, field and scroll bar as plain shapes.
//
// Aim: each view at most 1.5 times its reference. Run with repetitions and
// interleaving for the summary's ranges:
//   UiPaintBench --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Pedals/PedalLane.h"
#include "BrellinFuzzmoorUI/MainWindow/FuzzmoorBuilderView.h"
#include "BrellinSynth/Engine/Nodes/Group.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinSynth/Scope/ScopeCapture.h"
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/Board/FuzzmoorScopeView.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoorUI/Mapping/MIDIIndicatorView.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "BrellinFuzzmoorUI/Toolbar/TempoView.h"
#include "BrellinFuzzmoorUI/Toolbar/TunerCentsMeter.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/BrellinEnvelopeView.h"
#include "BrellinUI/BrellinEventListPerformanceView.h"
#include "BrellinUI/BrellinEventListView.h"
#include "BrellinUI/BrellinProcessView.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/PerformanceControls.h"
#include "BrellinUI/ProcessPanelColumn.h"
#include "BrellinUI/BrellinMessageView.h"
#include "BrellinUI/BrellinNodeTreeView.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoorUI/Faces/FootswitchButton.h"
#include "BrellinFuzzmoorUI/Faces/LEDIndicator.h"
#include "BrellinFuzzmoorUI/Faces/NoteGlyphView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinFuzzmoorUI/Faces/PedalSwitchView.h"
#include "BrellinFuzzmoorUI/Faces/TempoSyncKnobView.h"
#include "BrellinFuzzmoorUI/Faces/VerticalParameterSlider.h"
#include "BrellinUI/BrellinScopeView.h"
#include "BrellinUI/BrellinStatusView.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/LampPaint.h"
#include "BrellinUI/ParameterKnob.h"
#include "BrellinUI/PlotGeometry.h"
#include "BrellinSynth/Generators/Spectral/SpectrumCapture.h"
#include "bench/SlopedSpectrum.h"
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinUI/SpectrumGeometry.h"
#include "BrellinUI/BrellinSpectrumView.h"
#include "BrellinUI/MultiSlider.h"
#include "BrellinUI/ParameterXY.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"
#include "bench/OffscreenApplication.h"
#include "bench/PerformanceList.h"
#include "bench/PedalFaceBench.h"
#include "BrellinFuzzmoorUI/Faces/PedalFaceRow.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/Board/StereoRouteControlView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ChainRouterView.h"
#include "BrellinFuzzmoorUI/BoardComponents/StereoWidthBadge.h"
#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoor/State/ChainRouterState.h"
#include "Platform/Uuid.h"
#include "BrellinFuzzmoorUI/Faces/LooperTimelineView.h"
#include "BrellinUI/Foundation/SegmentedControl.h"
#include "BrellinFuzzmoorUI/Library/RigLibrarySidebarView.h"
#include "BrellinUI/Foundation/Presenter.h"
#include "BrellinFuzzmoor/RigLibrary/BoardVersionStore.h"
#include "BrellinFuzzmoorUI/BoardComponents/BoardEditorView.h"
#include "bench/SidebarLibrary.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStaticText>
#include <QPainterPath>
#include <QAbstractButton>
#include <QPixmap>
#include <QPolygonF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace brellin::ui;

constexpr int scopeSamples = 2048;

QApplication& application() { return brellin::bench::offscreenApplication("UiPaintBench"); }

QImage canvas(QSize size) { return brellin::bench::windowCanvas(size); }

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

void BM_KnobViewTurning(benchmark::State& state) {
    const auto node = std::make_shared<brellin::UIParamNode>(7.5);
    Rendered<ParameterKnob> knob(QSize(50, 70), "Drive", node, ParameterRange{1, 20});
    double value = 7.5;
    for (auto _ : state) {
        value = value < 19.0 ? value + 0.01 : 1.0;
        node->update(value);
        platform::MainExecutor::current().pump();  // the knob hears of it
        knob.frame();
    }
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

// ---- Output scope panel ----------------------------------------------------------

constexpr QSize scopePanelSize(188, 146);

/// The application's rig, its scope tap holding a few cycles on every lane.
std::shared_ptr<fuzzmoor::Fuzzmoor> scopeRig() {
    static const auto rig = [] {
        auto engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
        auto made = std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::testLoop());
        const auto tap = made->scopeTap.get();
        const int lanes = static_cast<int>(tap->buses().size());
        const int frames = tap->bufferSize();
        std::vector<float> storage(static_cast<std::size_t>(lanes) * frames);
        for (int lane = 0; lane < lanes; ++lane)
            for (int k = 0; k < frames; ++k)
                storage[static_cast<std::size_t>(lane * frames + k)] =
                    static_cast<float>(0.7 * std::sin(2.0 * std::numbers::pi * (lane + 3) * k / frames));
        tap->write(storage.data(), lanes, frames, frames);
        return made;
    }();
    return rig;
}

void BM_ScopePanel(benchmark::State& state) {
    Rendered<fuzzmoor::ui::FuzzmoorScopeView> panel(scopePanelSize, scopeRig());
    if (panel.view.scope() == nullptr || panel.view.scope()->channels().size() != 3)
        state.SkipWithError("the panel's oscilloscope copied nothing");
    for (auto _ : state) panel.frame();
}

void BM_ScopePanelReference(benchmark::State& state) {
    application();
    const auto rig = scopeRig();
    const auto snapshot = rig->scopeTap.get()->snapshot();
    const int lanes = static_cast<int>(snapshot.size());
    QImage image = canvas(scopePanelSize);
    const QFont caption2 = houseFont(TextStyle::caption2);
    const QFontMetrics metrics(caption2);
    const int lineHeight = std::max(9, metrics.height());
    std::vector<QString> labels;
    for (const auto bus : rig->scopeTap.get()->buses())
        labels.push_back(QString::fromStdString(rig->scopeLaneLabel(static_cast<int>(bus))));
    QPen centrePen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.25f), 0.5);
    centrePen.setCosmetic(true);
    QPen separatorPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.3f), 0.5);
    separatorPen.setCosmetic(true);
    QPen tracePen(Qt::white, 1.0);
    tracePen.setCosmetic(true);
    QPolygonF trace(scopeSamples);
    const double width = scopePanelSize.width();
    const QRectF area(0, lineHeight + 6, width, 120);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), KitColors::window());
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(caption2);
        int x = 0;
        for (int i = 0; i < lanes; ++i) {
            p.setPen(Qt::NoPen);
            p.setBrush(KitColors::lane(i));
            p.drawEllipse(QRectF(x, (lineHeight - 9) / 2, 9, 9));
            const int textWidth = metrics.horizontalAdvance(labels[static_cast<std::size_t>(i)]);
            p.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.75f));
            p.drawText(QRect(x + 13, 0, textWidth, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       labels[static_cast<std::size_t>(i)]);
            x += 13 + textWidth + 14;
        }
        p.fillRect(area, KitColors::plotPanel());
        p.setClipRect(area);
        const double laneHeight = area.height() / lanes;
        for (int lane = 0; lane < lanes; ++lane) {
            const double centre = area.top() + (lane + 0.5) * laneHeight;
            p.setPen(centrePen);
            p.drawLine(QPointF(0, centre), QPointF(width, centre));
            if (lane < lanes - 1) {
                const double y = area.top() + (lane + 1) * laneHeight;
                p.setPen(separatorPen);
                p.drawLine(QPointF(0, y), QPointF(width, y));
            }
            const auto& samples = snapshot[static_cast<std::size_t>(lane)];
            for (int k = 0; k < scopeSamples; ++k)
                trace[k] = QPointF(k * width / (scopeSamples - 1),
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

// ---- What the reference of a panel draws around its content ---------------------

/// A push button as the reference draws it: a rounded rim and its title.
void referenceButton(QPainter& p, const QRect& area, const QString& title, const QFont& font) {
    p.setPen(QPen(KitColors::separator(), 1.0));
    p.setBrush(KitColors::controlBackground().lighter(120));
    p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setFont(font);
    p.setPen(KitColors::primaryText());
    p.drawText(area, Qt::AlignCenter, title);
}

/// A panel's background and its headline title, as both panels' references begin.
void referencePanelTop(QPainter& p, const QImage& image, const QString& title, const QRect& titleArea,
                       const QFont& headline) {
    p.fillRect(image.rect(), KitColors::controlBackground());
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(headline);
    p.setPen(KitColors::primaryText());
    p.drawText(titleArea, Qt::AlignLeft | Qt::AlignVCenter, title);
}

/// A vertical scroll bar: the groove, the handle and the two arrows.
void referenceScrollBar(QPainter& p, const QRect& area) {
    p.setPen(QPen(KitColors::separator(), 1.0));
    p.setBrush(KitColors::window());
    p.drawRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5));
    p.setBrush(KitColors::controlBackground().lighter(130));
    p.drawRoundedRect(QRectF(area.left() + 2, area.top() + 16, area.width() - 4, area.height() / 3.0), 2, 2);
    p.setBrush(KitColors::primaryText());
    p.setPen(Qt::NoPen);
    const double middle = area.left() + area.width() / 2.0;
    p.drawPolygon(QPolygonF({{middle - 3, area.top() + 9.0}, {middle + 3, area.top() + 9.0}, {middle, area.top() + 5.0}}));
    p.drawPolygon(QPolygonF(
        {{middle - 3, area.bottom() - 9.0}, {middle + 3, area.bottom() - 9.0}, {middle, area.bottom() - 5.0}}));
}

/// The scroll area's vertical bar, where the view has it.
QRect scrollBarArea(const QWidget& view, const QScrollArea& scroll) {
    const QScrollBar* bar = scroll.verticalScrollBar();
    return QRect(bar->mapTo(&view, QPoint(0, 0)), bar->size());
}

// ---- Node tree -----------------------------------------------------------------

constexpr QSize treeSize(420, 420);

struct BenchVoice final : brellin::Synthesizer {};

/// An engine whose main group holds 10 groups of 9 groups of 10 synths: 1000
/// nodes, the synths four deep.
std::shared_ptr<brellin::SynthesisEngine> thousandNodeEngine() {
    auto engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
    for (int g = 0; g < 10; ++g) {
        auto group = std::make_shared<brellin::Group>("bank " + std::to_string(g));
        engine->add(group, brellin::NodePosition::tail(engine->mainGroup()));
        for (int s = 0; s < 9; ++s) {
            auto sub = std::make_shared<brellin::Group>("voices " + std::to_string(s));
            engine->add(sub, brellin::NodePosition::tail(group));
            for (int v = 0; v < 10; ++v) engine->add(std::make_shared<BenchVoice>(), brellin::NodePosition::tail(sub));
        }
    }
    return engine;
}

struct TreeFixture {
    TreeFixture() : engine(thousandNodeEngine()), tree(treeSize, engine) { tree.view.expandAll(); }
    std::shared_ptr<brellin::SynthesisEngine> engine;
    Rendered<BrellinNodeTreeView> tree;
};

TreeFixture& treeFixture() {
    static TreeFixture* fixture = new TreeFixture();  // kept for the whole run
    return *fixture;
}

void BM_NodeTreeView(benchmark::State& state) {
    TreeFixture& fixture = treeFixture();
    if (fixture.tree.view.rowCount() != 1002) state.SkipWithError("not every node is open");
    for (auto _ : state) fixture.tree.frame();
}

void BM_NodeTreeReference(benchmark::State& state) {
    TreeFixture& fixture = treeFixture();
    const BrellinNodeTreeView& view = fixture.tree.view;
    struct Row {
        QRect rect;
        BrellinNodeTreeView::RowText text;
    };
    std::vector<Row> rows;
    const QRect viewport(view.scrollArea()->viewport()->mapTo(&view, QPoint(0, 0)),
                         view.scrollArea()->viewport()->size());
    for (int i = 0; i < view.rowCount(); ++i)
        if (view.rowRect(i).intersects(viewport)) rows.push_back({view.rowRect(i), view.row(i)});
    const QRect bar = scrollBarArea(view, *view.scrollArea());
    const QRect expand(view.expandAllButton()->mapTo(&view, QPoint(0, 0)), view.expandAllButton()->size());
    const QRect collapse(view.collapseAllButton()->mapTo(&view, QPoint(0, 0)), view.collapseAllButton()->size());
    QImage image = canvas(treeSize);
    const QFont headline = houseFont(TextStyle::headline);
    const QFont caption = houseFont(TextStyle::caption);
    const QFont name = houseFont(TextStyle::callout, true);
    const QFont small = houseFont(TextStyle::caption2, true);
    const QFontMetricsF nameMetrics(name);
    const QFontMetricsF smallMetrics(small);
    const QPen chevron(KitColors::secondary(), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    for (auto _ : state) {
        QPainter p(&image);
        referencePanelTop(p, image, QStringLiteral("Node Tree"), QRect(12, 12, 150, expand.height()), headline);
        referenceButton(p, expand, QStringLiteral("Expand All"), caption);
        referenceButton(p, collapse, QStringLiteral("Collapse All"), caption);
        p.fillRect(QRect(12, expand.bottom() + 7, treeSize.width() - 24, 1), KitColors::separator());
        p.setClipRect(viewport);
        for (const Row& row : rows) {
            const double baseline = row.rect.top() + (row.rect.height() - nameMetrics.height()) / 2 + nameMetrics.ascent();
            const double x0 = row.rect.left() + row.text.depth * 14.0;
            if (row.text.isContainer) {
                p.setPen(chevron);
                const double cy = row.rect.center().y();
                if (row.text.isExpanded)
                    p.drawPolyline(QPolygonF({{x0 + 2, cy - 2}, {x0 + 5, cy + 1}, {x0 + 8, cy - 2}}));
                else
                    p.drawPolyline(QPolygonF({{x0 + 4, cy - 3}, {x0 + 7, cy}, {x0 + 4, cy + 3}}));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(KitColors::tertiary());
                p.drawEllipse(QRectF(x0, baseline - nameMetrics.xHeight() / 2 - 3, 6, 6));
            }
            double x = x0 + 18;
            p.setFont(name);
            p.setPen(KitColors::primaryText());
            p.drawText(QPointF(x, baseline), row.text.name);
            x += nameMetrics.horizontalAdvance(row.text.name) + 6;
            p.setFont(small);
            if (row.text.isContainer) {
                p.setPen(KitColors::secondary());
                p.drawText(QPointF(x, baseline), row.text.count);
                x += smallMetrics.horizontalAdvance(row.text.count) + 6;
            }
            p.setPen(KitColors::tertiary());
            p.drawText(QPointF(x, baseline), row.text.tag);
        }
        p.setClipping(false);
        referenceScrollBar(p, bar);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- Message log ---------------------------------------------------------------

constexpr QSize logSize(460, 360);

/// 200 messages: every third without a source, every fifth long enough to wrap.
void fillCentre(brellin::BrellinMessageCenter& centre, int count, int from = 0) {
    for (int i = from; i < from + count; ++i) {
        std::string text = "Message " + std::to_string(i) + ": the engine noticed something";
        if (i % 5 == 0) text += " that takes more words to explain than one line of the log can hold, so it wraps";
        const auto tier = static_cast<brellin::BrellinMessageTier>(i % 3);
        if (i % 3 == 0)
            centre.post(tier, text);
        else
            centre.post(tier, text, "BrellinMessageContext.set");
    }
}

struct LogFixture {
    LogFixture() : centre(200) {
        fillCentre(centre, 200);
        log = std::make_unique<Rendered<BrellinMessageView>>(logSize, centre);
    }
    brellin::BrellinMessageCenter centre;
    std::unique_ptr<Rendered<BrellinMessageView>> log;
};

LogFixture& logFixture() {
    static LogFixture* fixture = new LogFixture();  // kept for the whole run
    return *fixture;
}

void BM_MessageLogView(benchmark::State& state) {
    LogFixture& fixture = logFixture();
    if (fixture.log->view.rowCount() != 200) state.SkipWithError("the log lost rows");
    for (auto _ : state) fixture.log->frame();
}

void BM_MessageLogReference(benchmark::State& state) {
    LogFixture& fixture = logFixture();
    const BrellinMessageView& view = fixture.log->view;
    const QScrollArea& scroll = *view.scrollArea();
    const QRect viewport(scroll.viewport()->mapTo(&view, QPoint(0, 0)), scroll.viewport()->size());
    const int offset = scroll.verticalScrollBar()->value();
    struct Row {
        QRect rect;
        BrellinMessageView::RowText text;
    };
    std::vector<Row> rows;
    for (int i = 0; i < view.rowCount(); ++i) {
        const QRect rect = view.rowRect(i).translated(viewport.topLeft() - QPoint(0, offset));
        if (rect.intersects(viewport)) rows.push_back({rect, view.row(i)});
    }
    const QRect bar = scrollBarArea(view, scroll);
    const QRect clear(view.clearButton()->mapTo(&view, QPoint(0, 0)), view.clearButton()->size());
    std::vector<QRect> chips;
    for (const auto tier : brellin::allBrellinMessageTiers) {
        const QWidget* chip = view.chip(tier);
        chips.emplace_back(chip->mapTo(&view, QPoint(0, 0)), chip->size());
    }
    const QColor tiers[] = {KitColors::blue(), KitColors::orange(), KitColors::red()};
    const QString labels[] = {QStringLiteral("INFO"), QStringLiteral("WARN"), QStringLiteral("ERR")};
    QImage image = canvas(logSize);
    const QFont headline = houseFont(TextStyle::headline);
    const QFont body = houseFont(TextStyle::body);
    const QFont captionMono = houseFont(TextStyle::caption, true);
    const QFont smallMono = houseFont(TextStyle::caption2, true);
    const QFont callout = houseFont(TextStyle::callout);
    const QFontMetricsF smallMetrics(smallMono);
    for (auto _ : state) {
        QPainter p(&image);
        referencePanelTop(p, image, QStringLiteral("Messages"), QRect(12, clear.top(), 150, clear.height()), headline);
        p.setFont(captionMono);
        p.setPen(KitColors::secondary());
        p.drawText(QRect(clear.left() - 48, clear.top(), 40, clear.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("200"));
        referenceButton(p, clear, QStringLiteral("Clear"), body);
        for (int t = 0; t < 3; ++t) {
            QColor fill = tiers[t];
            fill.setAlphaF(0.15f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(chips[t]), 4, 4);
            p.setBrush(tiers[t]);
            p.drawEllipse(QRectF(chips[t].left() + 6, chips[t].center().y() - 4, 8, 8));
            p.setFont(captionMono);
            p.setPen(KitColors::primaryText());
            p.drawText(chips[t].adjusted(18, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, labels[t]);
            p.setFont(smallMono);
            p.setPen(KitColors::secondary());
            p.drawText(chips[t].adjusted(50, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("67"));
        }
        p.fillRect(QRect(12, viewport.top() - 9, logSize.width() - 24, 1), KitColors::separator());
        p.setClipRect(viewport);
        for (const Row& row : rows) {
            p.setFont(captionMono);
            p.setPen(KitColors::secondary());
            p.drawText(QRect(row.rect.left() + 4, row.rect.top(), 80, 14), Qt::AlignLeft | Qt::AlignBottom, row.text.time);
            p.setPen(Qt::NoPen);
            p.setBrush(tiers[static_cast<int>(row.text.tier)]);
            p.drawRoundedRect(QRectF(row.rect.left() + 92, row.rect.top(), 3, 14), 1.5, 1.5);
            int top = row.rect.top();
            if (!row.text.source.isEmpty()) {
                p.setFont(smallMono);
                p.setPen(KitColors::secondary());
                p.drawText(QPointF(row.rect.left() + 103, top + smallMetrics.ascent()), row.text.source);
                top += static_cast<int>(smallMetrics.height()) + 2;
            }
            p.setFont(callout);
            p.setPen(KitColors::primaryText());
            p.drawText(QRect(row.rect.left() + 103, top, row.rect.width() - 107, row.rect.bottom() - top + 1),
                       Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, row.text.text);
        }
        p.setClipping(false);
        referenceScrollBar(p, bar);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MessageLogNewMessage(benchmark::State& state) {
    LogFixture& fixture = logFixture();
    int next = 200;
    for (auto _ : state) {
        fixture.centre.warning("Message " + std::to_string(next) + ": one more thing the engine noticed", "Engine");
        ++next;
    }
    if (fixture.log->view.rowCount() != 200) state.SkipWithError("the log did not keep 200 rows");
}

// ---- Envelope ------------------------------------------------------------------

constexpr QSize envelopeSize(600, 200);

brellin::Envelope benchEnvelope() {
    return brellin::Envelope(brellin::Envelope::Breakpoints{.levels = {0, 1, 0.6, 0.6, 0},
                                                            .durations = {0.05, 0.2, 0.5, 0.25},
                                                            .curves = {brellin::EnvelopeCurve::lin, -4.0, 0.0, -4.0},
                                                            .loopNode = 1,
                                                            .releaseNode = 3});
}

void BM_EnvelopeView(benchmark::State& state) {
    Rendered<BrellinEnvelopeView> envelope(envelopeSize, benchEnvelope(), envelopeSize.width(), envelopeSize.height());
    for (auto _ : state) envelope.frame();
}

void BM_EnvelopeReference(benchmark::State& state) {
    application();
    const EnvelopePlot plot = envelopePlot(benchEnvelope(), envelopeSize.width(), envelopeSize.height());
    std::vector<QPolygonF> lines;
    for (const auto& segment : plot.segments) {
        QPolygonF line;
        for (const PlotPoint& point : segment.points) line << QPointF(point.x, point.y);
        lines.push_back(line);
    }
    const QColor colours[] = {KitColors::cyan(), KitColors::green(), KitColors::orange()};
    QColor guide(Qt::white);
    guide.setAlphaF(0.2f);
    QFont mark("DejaVu Sans Mono");
    mark.setPixelSize(9);
    mark.setWeight(QFont::DemiBold);
    QImage image = canvas(envelopeSize);
    const QRectF area(0, 0, envelopeSize.width(), envelopeSize.height());
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(area, 4, 4);
        p.setClipPath(panel);
        p.fillRect(area, KitColors::plotPanel());
        p.setPen(QPen(guide, 0.5));
        for (const double y : plot.guideYs) p.drawLine(QPointF(0, y), QPointF(area.width(), y));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            p.setPen(QPen(colours[static_cast<int>(plot.segments[i].phase)], 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.drawPolyline(lines[i]);
        }
        const std::pair<double, QColor> marks[] = {{*plot.loopX, KitColors::green()}, {*plot.releaseX, KitColors::orange()}};
        for (const auto& [x, colour] : marks) {
            QColor line = colour;
            line.setAlphaF(0.7f);
            QPen dashed(line, 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            dashed.setDashPattern({4.0, 3.0});
            p.setPen(dashed);
            p.drawLine(QPointF(x, 0), QPointF(x, area.height()));
            p.setFont(mark);
            p.setPen(colour);
            p.drawText(QPointF(x + 4, 9), colour == KitColors::green() ? QStringLiteral("L") : QStringLiteral("R"));
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- Pedal face parts ------------------------------------------------------------

QColor white(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }
QColor grey(double level, double opacity = 1.0) {
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l, static_cast<float>(opacity));
}
QFont sized(int pixels, bool semibold, bool digits = false) {
    QFont font = houseFont(TextStyle::caption, digits);
    font.setPixelSize(pixels);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

/// A face part in a fresh image of its own size hint.
template <class View>
struct RenderedPart : Rendered<View> {
    template <class... Args>
    explicit RenderedPart(Args&&... args) : Rendered<View>(QSize(1, 1), std::forward<Args>(args)...) {
        this->view.resize(this->view.sizeHint());
        this->image = canvas(this->view.size());
        QCoreApplication::processEvents();
    }
};

void BM_LEDView(benchmark::State& state) {
    RenderedPart<fuzzmoor::ui::LEDIndicator> lamp(true);
    for (auto _ : state) lamp.frame();
}

void BM_LEDReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(16, 16));
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        brellin::bench::paintReferenceLamp(p, QPointF(8, 8), true);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FootswitchView(benchmark::State& state) {
    RenderedPart<fuzzmoor::ui::FootswitchButton> footswitch([] {});
    for (auto _ : state) footswitch.frame();
}

void BM_FootswitchReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(44, 44));
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        brellin::bench::paintReferenceFootswitch(p, QPointF(22, 22));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

fuzzmoor::PedalSelectorKnob benchSelector() {
    return fuzzmoor::PedalSelectorKnob({.label = "Cabinet",
                                        .node = std::make_shared<brellin::UIParamNode>(2.0),
                                        .stops = {{"1x8", 0}, {"1x12", 1}, {"2x12", 2}, {"4x10", 3}, {"4x12", 4}}});
}

void BM_SelectorView(benchmark::State& state) {
    RenderedPart<fuzzmoor::ui::PedalSelectorKnobView> selector(benchSelector());
    for (auto _ : state) selector.frame();
}

void BM_SelectorReference(benchmark::State& state) {
    application();
    fuzzmoor::ui::PedalSelectorKnobView sizing(benchSelector());
    const QSize size = sizing.sizeHint();
    QImage image = canvas(size);
    const QFont caption = houseFont(TextStyle::caption);
    const int line = QFontMetrics(caption).height();
    const QRectF dial((size.width() - 50) / 2, 0, 50, 50);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(KitColors::controlBackground());
        p.drawEllipse(dial.adjusted(0.5, 0.5, -0.5, -0.5));
        p.save();
        p.translate(dial.center());
        p.rotate(0.0);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::accent());
        p.drawRect(QRectF(-1, -22, 2, 14));
        p.restore();
        p.setFont(caption);
        p.setPen(white(1.0));
        p.drawText(QRect(0, 54, size.width(), line), Qt::AlignCenter, QStringLiteral("Cabinet"));
        p.drawText(QRect(0, 58 + line, size.width(), line), Qt::AlignCenter, QStringLiteral("2x12"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

fuzzmoor::PedalSwitch benchSwitch() {
    return fuzzmoor::PedalSwitch({.label = "Shape",
                                  .node = std::make_shared<brellin::UIParamNode>(1.0),
                                  .options = {{"Sine", 0}, {"Tri", 1}, {"Saw", 2}, {"Sq", 3}}});
}

void BM_SwitchView(benchmark::State& state) {
    RenderedPart<fuzzmoor::ui::PedalSwitchView> view(benchSwitch());
    for (auto _ : state) view.frame();
}

void BM_SwitchReference(benchmark::State& state) {
    application();
    fuzzmoor::ui::PedalSwitchView sizing(benchSwitch());
    const QSize size = sizing.sizeHint();
    QImage image = canvas(size);
    const QFont segment = sized(11, true);
    const QFont label = sized(11, false);
    const int row = QFontMetrics(segment).height() + 10;
    const QString titles[] = {QStringLiteral("Sine"), QStringLiteral("Tri"), QStringLiteral("Saw"), QStringLiteral("Sq")};
    const double share = (size.width() - 9.0) / 4.0;
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(segment);
        for (int i = 0; i < 4; ++i) {
            const QRectF box(std::round(i * (share + 3)), 0, std::round(share), row);
            p.setPen(Qt::NoPen);
            p.setBrush(white(i == 1 ? 0.88 : 0.16));
            p.drawRoundedRect(box, 6, 6);
            p.setPen(i == 1 ? grey(0.12) : white(1.0));
            p.drawText(box, Qt::AlignCenter, titles[i]);
        }
        p.setPen(QPen(grey(0.0, 0.35), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, row - 1.0), 6, 6);
        p.setFont(label);
        p.setPen(white(1.0));
        p.drawText(QRect(0, row + 4, size.width(), QFontMetrics(label).height()), Qt::AlignCenter,
                   QStringLiteral("Shape"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FaderView(benchmark::State& state) {
    RenderedPart<fuzzmoor::ui::VerticalParameterSlider> fader("Bass", std::make_shared<brellin::UIParamNode>(3.0),
                                                             ParameterRange{-12, 12});
    for (auto _ : state) fader.frame();
}

void BM_FaderReference(benchmark::State& state) {
    application();
    fuzzmoor::ui::VerticalParameterSlider sizing("Bass", std::make_shared<brellin::UIParamNode>(3.0),
                                                 ParameterRange{-12, 12});
    const QSize size = sizing.sizeHint();
    QImage image = canvas(size);
    const QFont label = sized(9, true);
    const QFont digits = sized(9, false, true);
    const int labelHeight = QFontMetrics(label).height();
    const double centre = size.width() / 2;
    const double fill = 110.0 * 15.0 / 24.0;
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(grey(0.0, 0.3));
        p.drawRoundedRect(QRectF(centre - 5, 0, 10, 110), 5, 5);
        const QRectF lit(centre - 5, 110 - fill, 10, fill);
        QLinearGradient gradient(lit.topLeft(), lit.bottomLeft());
        gradient.setColorAt(0.0, white(0.95));
        gradient.setColorAt(1.0, white(0.55));
        p.setBrush(gradient);
        p.drawRoundedRect(lit, 5, 5);
        p.setBrush(white(0.95));
        p.drawRoundedRect(QRectF(centre - 10, 110 - fill - 2, 20, 4), 2, 2);
        p.setFont(label);
        p.setPen(white(0.85));
        p.drawText(QRect(0, 114, size.width(), labelHeight), Qt::AlignCenter, QStringLiteral("Bass"));
        p.setFont(digits);
        p.setPen(white(0.7));
        p.drawText(QRect(0, 118 + labelHeight, size.width(), QFontMetrics(digits).height()), Qt::AlignCenter,
                   QStringLiteral("3"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

/// A pedal whose "Time" can follow the tempo, synced to an eighth or free.
struct SyncedTime {
    explicit SyncedTime(bool synced) {
        if (synced) pedal->setTempoSync({{"time", fuzzmoor::TempoSync::division(fuzzmoor::NoteDivision::eighth)}});
    }
    std::shared_ptr<fuzzmoor::Pedal> pedal = std::make_shared<fuzzmoor::Pedal>(fuzzmoor::Pedal::Parameters{.name = "Delay"});
    std::shared_ptr<brellin::UIParamNode> node = std::make_shared<brellin::UIParamNode>(0.25);
    fuzzmoor::PedalKnob knob{"Time", node, {0.02, 2.0}};
    fuzzmoor::TempoSyncableParam param{"time", "Time", node, fuzzmoor::TempoSyncableParam::Kind::time, {0.02, 2.0}};
};

void BM_SyncKnobView(benchmark::State& state) {
    SyncedTime time(state.range(0) != 0);
    RenderedPart<fuzzmoor::ui::TempoSyncKnobView> view(time.pedal, time.knob, time.param);
    for (auto _ : state) view.frame();
}

/// The same drawing with a bare painter: the knob (dimmed while synced), and
/// "Free" or the tinted glyph, then the chevron, centred under it.
void BM_SyncKnobReference(benchmark::State& state) {
    application();
    const bool synced = state.range(0) != 0;
    SyncedTime time(synced);
    fuzzmoor::ui::TempoSyncKnobView sizing(time.pedal, time.knob, time.param);
    const QSize size = sizing.sizeHint();
    QImage image = canvas(size);
    const QFont caption = houseFont(TextStyle::caption);
    const QFont digits = houseFont(TextStyle::caption, true);
    const QFont free = sized(10, true);
    const int line = QFontMetrics(caption).height();
    const int digitLine = QFontMetrics(digits).height();
    const QColor ink = synced ? white(1.0) : white(0.65);
    QColor chevronInk = ink;
    chevronInk.setAlphaF(ink.alphaF() * 0.6f);
    const QPixmap chevron = IconRegistry::icon("chevron.down", chevronInk).pixmap(8, 8);
    const int knobHeight = 50 + 4 + line + 4 + digitLine;
    const double knobLeft = (size.width() - 50) / 2;
    const double lead = synced ? 18.0 * 18.0 / 26.0 : QFontMetrics(free).horizontalAdvance(QStringLiteral("Free"));
    const double buttonLeft = (size.width() - (std::ceil(lead) + 11)) / 2;
    const double buttonTop = knobHeight + 4;
    const QImage glyph = fuzzmoor::ui::NoteGlyphView::tintedTemplate(fuzzmoor::NoteDivision::eighth, ink);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(synced ? 0.55 : 1.0);
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(KitColors::controlBackground());
        p.drawEllipse(QRectF(knobLeft + 0.5, 0.5, 49, 49));
        p.save();
        p.translate(knobLeft + 25, 25);
        p.rotate(-135.0 + 270.0 * (0.25 - 0.02) / 1.98);
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::accent());
        p.drawRect(QRectF(-1, -22, 2, 14));
        p.restore();
        p.setFont(caption);
        p.setPen(KitColors::primaryText());
        p.drawText(QRect(0, 54, size.width(), line), Qt::AlignCenter, QStringLiteral("Time"));
        p.setFont(digits);
        p.setPen(KitColors::secondary());
        p.drawText(QRect(0, 58 + line, size.width(), digitLine), Qt::AlignCenter, QStringLiteral("0.250"));
        p.setOpacity(1.0);
        if (synced) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(buttonLeft, buttonTop + 1, lead, 18), glyph);
        } else {
            p.setFont(free);
            p.setPen(ink);
            p.drawText(QRectF(buttonLeft, buttonTop, lead, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Free"));
        }
        p.drawPixmap(QPointF(buttonLeft + std::ceil(lead) + 3, buttonTop + 6), chevron);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// ---- Note glyph templates ----------------------------------------------------------

void BM_GlyphTemplateFirst(benchmark::State& state) {
    application();
    for (auto _ : state) {
        QImage image = fuzzmoor::ui::NoteGlyphView::renderTemplate(fuzzmoor::NoteDivision::sixteenthTriplet);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_GlyphTemplateCached(benchmark::State& state) {
    application();
    fuzzmoor::ui::NoteGlyphView::templateImage(fuzzmoor::NoteDivision::sixteenthTriplet);
    for (auto _ : state) {
        QImage image = fuzzmoor::ui::NoteGlyphView::templateImage(fuzzmoor::NoteDivision::sixteenthTriplet);
        benchmark::DoNotOptimize(image.cacheKey());
    }
}

// ---- Pedal faces ------------------------------------------------------------------

const char* const faceKinds[] = {"Overdrive", "California", "Cali Hi-Gain"};

/// One face shown at its size, rendered into an image of that size.
struct FaceFixture {
    explicit FaceFixture(const char* kind) : pedal(brellin::bench::benchPedal(kind)), face((application(), pedal)) {
        face.show();
        QCoreApplication::processEvents();
        image = canvas(face.size());
    }
    std::shared_ptr<fuzzmoor::Pedal> pedal;
    fuzzmoor::ui::PedalView face;
    QImage image;
};

void BM_PedalFace(benchmark::State& state) {
    FaceFixture fixture(faceKinds[state.range(0)]);
    for (auto _ : state) {
        fixture.face.render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

void BM_PedalFaceReference(benchmark::State& state) {
    FaceFixture fixture(faceKinds[state.range(0)]);
    const brellin::bench::ReferenceFace reference = brellin::bench::referenceOf(fixture.face, QPoint(0, 0));
    const brellin::bench::ReferenceFonts fonts;
    for (auto _ : state) {
        QPainter p(&fixture.image);
        brellin::bench::paintReference(p, reference, fonts, nullptr);
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

/// The common board's twelve faces in a row, with their shadows.
struct FaceRowFixture {
    FaceRowFixture() {
        application();
        std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
        for (const std::string& kind : brellin::bench::commonBoardKinds())
            pedals.push_back(brellin::bench::benchPedal(kind));
        row.setPedals(pedals, {});
        row.adjustSize();
        row.show();
        QCoreApplication::processEvents();
        image = canvas(row.size());
    }
    fuzzmoor::ui::PedalFaceRow row;
    QImage image;
};

void BM_PedalFaceRow(benchmark::State& state) {
    FaceRowFixture fixture;
    if (fixture.row.faces().size() != 12) state.SkipWithError("not twelve faces");
    for (auto _ : state) {
        fixture.row.render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
    state.counters["width"] = fixture.row.width();
    state.counters["height"] = fixture.row.height();
}

void BM_PedalFaceRowReference(benchmark::State& state) {
    FaceRowFixture fixture;
    const brellin::bench::ReferenceRow reference(fixture.row.faces(), fixture.row);
    const brellin::bench::ReferenceFonts fonts;
    for (auto _ : state) {
        QPainter p(&fixture.image);
        p.fillRect(fixture.image.rect(), KitColors::window());
        reference.paint(p, fonts);
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

/// Per registered kind, the build times of every round; read by the summary.
struct FaceBuildTimes {
    std::vector<std::string> kinds;
    std::vector<std::vector<double>> microseconds;
    double first = 0.0;
    std::string firstKind;
};

FaceBuildTimes& faceBuildTimes() {
    static FaceBuildTimes times;
    return times;
}

/// Each round builds one face of every registered kind, each timed alone
/// (its widget tree and first layout; its destruction is not counted).
void BM_PedalFaceBuild(benchmark::State& state) {
    application();
    FaceBuildTimes& times = faceBuildTimes();
    if (times.kinds.empty()) {
        times.kinds = fuzzmoor::PedalRegistry::builtIn().names();
        std::sort(times.kinds.begin(), times.kinds.end());
        times.microseconds.resize(times.kinds.size());
    }
    std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
    for (const std::string& kind : times.kinds) pedals.push_back(fuzzmoor::PedalRegistry::makePedal(kind));
    for (auto _ : state) {
        for (std::size_t i = 0; i < pedals.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto face = std::make_unique<fuzzmoor::ui::PedalView>(pedals[i]);
            const auto end = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(face->height());
            state.PauseTiming();
            face.reset();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            state.ResumeTiming();
            times.microseconds[i].push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
    }
}

// ---- The looper's face, its timeline's poll, and the routing cards ----------------------

/// A looper as a poll reads it while it plays: half way round the loop, A
/// holding a take, B selected and overdubbed, C muted, D empty, a cue stop armed.
class PlayingLooperReads final : public fuzzmoor::ui::LooperTimelineSource {
public:
    std::optional<double> playbackPosition01() const override { return 0.5; }
    fuzzmoor::LooperTransportState transportState() const override { return fuzzmoor::LooperTransportState::playing; }
    double loopLengthSeconds() const override { return 2.5; }
    double loopLengthBeats() const override { return 4.0; }
    int selectedTrack() const override { return 1; }
    std::optional<int> overdubbingTrackIndex() const override { return 1; }
    bool trackHasContent(int track) const override { return track < 3; }
    bool isTrackMuted(int track) const override { return track == 2; }
    bool isStopAtLoopEndArmed() const override { return true; }
    std::string stateDescription() const override { return "Overdubbing B \u00b7 stop at end"; }
    void tapTrack(int) override {}
};

/// The looper's face, 660 wide, its timeline reading a playing looper.
struct LooperFaceFixture : FaceFixture {
    LooperFaceFixture() : FaceFixture("Looper") {
        face.timeline()->setSource(std::make_shared<PlayingLooperReads>());
        QCoreApplication::processEvents();
    }
};

void BM_LooperFace(benchmark::State& state) {
    LooperFaceFixture fixture;
    if (fixture.face.width() != 660) state.SkipWithError("not the looper's face");
    for (auto _ : state) {
        fixture.face.render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

void BM_LooperFaceReference(benchmark::State& state) {
    LooperFaceFixture fixture;
    const brellin::bench::ReferenceFace reference = brellin::bench::referenceOf(fixture.face, QPoint(0, 0));
    if (!reference.timeline) state.SkipWithError("no timeline");
    const brellin::bench::ReferenceFonts fonts;
    for (auto _ : state) {
        QPainter p(&fixture.image);
        brellin::bench::paintReference(p, reference, fonts, nullptr);
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

/// A looper that stands still, as most polls find it: the view's poll reads
/// it and finds nothing new.
std::shared_ptr<fuzzmoor::LooperPedal> stillLooper() {
    return std::dynamic_pointer_cast<fuzzmoor::LooperPedal>(brellin::bench::benchPedal("Looper"));
}

void BM_TimelinePoll(benchmark::State& state) {
    application();
    const auto looper = stillLooper();
    fuzzmoor::ui::LooperTimelineView view(looper);
    view.resize(view.sizeHint());
    view.show();
    QCoreApplication::processEvents();
    const int paints = view.paintCount();
    for (auto _ : state) view.poll();
    QCoreApplication::processEvents();
    if (view.paintCount() != paints) state.SkipWithError("a poll of an unchanged looper repainted");
}

void BM_TimelineGetters(benchmark::State& state) {
    const auto looper = stillLooper();
    const fuzzmoor::LooperPedal& l = *looper;
    for (auto _ : state) {
        benchmark::DoNotOptimize(l.playbackPosition01());
        benchmark::DoNotOptimize(l.transportState());
        benchmark::DoNotOptimize(l.loopLengthSeconds());
        benchmark::DoNotOptimize(l.loopLengthBeats());
        benchmark::DoNotOptimize(l.selectedTrack());
        benchmark::DoNotOptimize(l.overdubbingTrackIndex());
        for (int track = 0; track < 4; ++track) benchmark::DoNotOptimize(l.trackHasContent(track));
        for (int track = 0; track < 4; ++track) benchmark::DoNotOptimize(l.isTrackMuted(track));
        benchmark::DoNotOptimize(l.isStopAtLoopEndArmed());
        std::string status = l.stateDescription();
        benchmark::DoNotOptimize(status.data());
    }
}

/// A routing card shown at its size: the split card in mode B, the route card on R.
template <class Card>
struct CardFixture {
    template <class Model>
    explicit CardFixture(std::shared_ptr<Model> model) : card((application(), std::move(model))) {
        card.adjustSize();
        card.show();
        QCoreApplication::processEvents();
        image = canvas(card.size());
    }
    Card card;
    QImage image;
};

std::shared_ptr<fuzzmoor::Splitter> splitterOnB() {
    auto splitter = std::make_shared<fuzzmoor::Splitter>(0, 1, 2);
    splitter->setMode(fuzzmoor::SplitMode::b);
    return splitter;
}

std::shared_ptr<fuzzmoor::StereoSplitSection> sectionOnR() {
    auto section = std::make_shared<fuzzmoor::StereoSplitSection>(nullptr, nullptr, nullptr, nullptr, brellin::AudioBus{0, 1});
    section->attachCollector(std::make_shared<fuzzmoor::StereoRouteCollector>(
        fuzzmoor::StereoRouteCollector::Buses{.inputBusLeft = 0, .inputBusRight = 1, .dryTapBus = 2, .outputBusLeft = 3,
                                              .outputBusRight = 4}));
    section->setRoute(fuzzmoor::StereoRoute::rightOnly);
    return section;
}

/// The card's drawing read once: panel, title, segments, lamps.
struct ReferenceCard {
    QRectF panel;
    QRect title;
    QString titleText;
    std::vector<std::pair<QRect, QString>> segments;
    int selected = -1;
    struct Lamp {
        QRect caption;
        QString text;
        QPointF dot;
        bool lit;
    };
    std::vector<Lamp> lamps;
};

ReferenceCard referenceCard(const fuzzmoor::ui::RoutingCard& card, const brellin::ui::SegmentedControl& picker) {
    ReferenceCard r;
    r.panel = QRectF(card.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    r.title = card.titleView()->geometry();
    r.titleText = QString::fromStdString(card.title());
    const auto buttons = picker.findChildren<QAbstractButton*>();
    for (const QAbstractButton* button : buttons)
        r.segments.emplace_back(QRect(button->mapTo(&card, QPoint(0, 0)), button->size()), button->text());
    r.selected = picker.selectedIndex();
    for (const fuzzmoor::ui::RoutingLamp* lamp : card.findChildren<fuzzmoor::ui::RoutingLamp*>()) {
        const QPoint at = lamp->mapTo(&card, QPoint(0, 0));
        r.lamps.push_back({QRect(at, QSize(lamp->width(), lamp->dotCentre().y() - 12)),
                           QString::fromStdString(lamp->caption()), QPointF(at + lamp->dotCentre()) + QPointF(0.5, 0.5),
                           lamp->isLit()});
    }
    return r;
}

void paintReferenceCard(QPainter& p, const ReferenceCard& r, const QFont& title, const QFont& segment, const QFont& lamp) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f), 1.0));
    p.setBrush(QColor::fromRgbF(0.2f, 0.23f, 0.28f));
    p.drawRoundedRect(r.panel, 10, 10);
    p.setFont(title);
    p.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.55f));
    p.drawText(r.title, Qt::AlignCenter, r.titleText);
    p.setFont(segment);
    for (std::size_t i = 0; i < r.segments.size(); ++i) {
        const bool selected = static_cast<int>(i) == r.selected;
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(selected ? KitColors::accent() : KitColors::controlBackground());
        p.drawRoundedRect(QRectF(r.segments[i].first).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
        p.setPen(Qt::white);
        p.drawText(r.segments[i].first, Qt::AlignCenter, r.segments[i].second);
    }
    for (const auto& l : r.lamps) {
        p.setFont(lamp);
        p.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.6f));
        p.drawText(l.caption, Qt::AlignCenter, l.text);
        brellin::ui::paintLamp(p, l.dot, fuzzmoor::ui::RoutingLamp::look(), l.lit);
    }
}

template <class Card, class Model>
void runCard(benchmark::State& state, std::shared_ptr<Model> model, bool reference) {
    CardFixture<Card> fixture(std::move(model));
    if (!reference) {
        for (auto _ : state) {
            fixture.card.render(&fixture.image);
            benchmark::DoNotOptimize(fixture.image.constBits());
        }
        return;
    }
    const ReferenceCard drawing = referenceCard(fixture.card, *fixture.card.picker());
    QFont title = houseFont(TextStyle::caption, true);
    title.setPixelSize(11);
    title.setWeight(QFont::DemiBold);
    const QFont segment = houseFont(TextStyle::body);
    QFont lamp = houseFont(TextStyle::caption, true);
    lamp.setPixelSize(10);
    lamp.setWeight(QFont::Medium);
    for (auto _ : state) {
        QPainter p(&fixture.image);
        p.fillRect(fixture.image.rect(), KitColors::window());
        paintReferenceCard(p, drawing, title, segment, lamp);
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

void BM_SplitCard(benchmark::State& state) { runCard<fuzzmoor::ui::SplitterView>(state, splitterOnB(), false); }
void BM_SplitCardReference(benchmark::State& state) { runCard<fuzzmoor::ui::SplitterView>(state, splitterOnB(), true); }
void BM_RouteCard(benchmark::State& state) { runCard<fuzzmoor::ui::StereoRouteControlView>(state, sectionOnR(), false); }
void BM_RouteCardReference(benchmark::State& state) {
    runCard<fuzzmoor::ui::StereoRouteControlView>(state, sectionOnR(), true);
}

// ---- Board components: the width badge and the chain router ------------------

/// The scene of type `Scene`, made once for the process, after the application.
template <class Scene>
Scene& sceneOnce() {
    application();
    static Scene scene;
    return scene;
}

/// Every pixel of `view` drawn again into `image`, each iteration.
void repaintWhole(benchmark::State& state, QWidget& view, QImage& image) {
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

/// The badge of `width` channels shown at its size.
struct BadgeFixture {
    explicit BadgeFixture(int width) : badge((application(), width)) {
        badge.adjustSize();
        badge.show();
        QCoreApplication::processEvents();
        image = canvas(badge.size());
    }
    fuzzmoor::ui::StereoWidthBadge badge;
    QImage image;
};

void BM_WidthBadge(benchmark::State& state) {
    BadgeFixture fixture(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fixture.badge.render(&fixture.image);
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

void BM_WidthBadgeReference(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    BadgeFixture fixture(width);
    QFont font = houseFont(TextStyle::caption, true);
    font.setPixelSize(9);
    font.setWeight(QFont::Bold);
    const bool stereo = width == 2;
    QColor fill = stereo ? KitColors::cyan() : QColor(Qt::white);
    fill.setAlphaF(stereo ? 0.85f : 0.14f);
    const QColor text = stereo ? QColor(Qt::black) : QColor::fromRgbF(1, 1, 1, 0.45f);
    const QString label = stereo ? QStringLiteral("STEREO") : QStringLiteral("MONO");
    const QRect area = fixture.image.rect();
    for (auto _ : state) {
        QPainter p(&fixture.image);
        p.fillRect(area, KitColors::window());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.3f), 0.5));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(area).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
        p.setFont(font);
        p.setPen(text);
        p.drawText(area, Qt::AlignCenter, label);
        p.end();
        benchmark::DoNotOptimize(fixture.image.constBits());
    }
}

/// A finished router of two boards of two pedals each, on an engine of the
/// application's configuration, and its view at the size it asks.
struct RouterScene {
    RouterScene()
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          rig(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))) {
        const auto record = [](const char* type) {
            fuzzmoor::PedalState pedal;
            pedal.id = platform::Uuid::random();
            pedal.type = type;
            return pedal;
        };
        const fuzzmoor::ChainRouterState state{.boardA = {record("Overdrive"), record("Delay")},
                                               .boardB = {record("Chorus"), record("Compressor")},
                                               .branchA = 1,
                                               .branchB = 1,
                                               .mergerLevelA = 1,
                                               .mergerLevelB = 1};
        router = rig->buildChainRouter(state);
        view = std::make_unique<fuzzmoor::ui::ChainRouterView>(router);
        // Its own size, not one held to part of the offscreen screen as adjustSize() would.
        view->resize(view->sizeHint());
        view->show();
        QCoreApplication::processEvents();
        image = canvas(view->size());
    }
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> rig;
    std::shared_ptr<fuzzmoor::ChainRouter> router;
    std::unique_ptr<fuzzmoor::ui::ChainRouterView> view;
    QImage image;
};

/// Every pixel of the router view drawn again.
void BM_ChainRouterView(benchmark::State& state) {
    RouterScene& scene = sceneOnce<RouterScene>();
    state.counters["width"] = scene.image.width();
    state.counters["height"] = scene.image.height();
    repaintWhole(state, *scene.view, scene.image);
}

BENCHMARK(BM_WidthBadge)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidthBadgeReference)->Arg(2)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChainRouterView)->Unit(benchmark::kMillisecond);

double medianOf(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : 0.5 * (values[mid - 1] + values[mid]);
}

BENCHMARK(BM_TempoStrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TempoStripReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunerMeter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TunerMeterReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobViewTurning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CPUView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CPUViewReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeView)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeReference)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopePanel)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopePanelReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeTreeView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NodeTreeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageLogView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageLogReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MessageLogNewMessage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnvelopeReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LEDView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LEDReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FootswitchView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FootswitchReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectorView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectorReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwitchReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaderView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FaderReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncKnobView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SyncKnobReference)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphTemplateFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlyphTemplateCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PedalFace)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PedalFaceReference)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PedalFaceRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PedalFaceRowReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PedalFaceBuild)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LooperFace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LooperFaceReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelinePoll)->Unit(benchmark::kNanosecond);
// ---- The rig library's column ---------------------------------------------------

class SilentPresenter final : public Presenter {
public:
    void alert(AlertRequest) override {}
    void promptForName(NamePromptRequest) override {}
    void chooseFile(FileChooserRequest) override {}
};

/// The column over 318 rigs, "Mine" scrolled to its middle.
struct SidebarScene {
    SidebarScene()
        : library("UiPaintBench", 300),
          sidebar(*library.store, *idleRig(), presenter, {}),
          image(canvas(QSize(fuzzmoor::ui::RigLibrarySidebarView::sidebarWidth, 760))) {
        sidebar.resize(image.size());
        sidebar.show();
        QCoreApplication::processEvents();
        QScrollBar* bar = sidebar.scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
        const QRect visible(sidebar.scrollArea()->viewport()->mapTo(&sidebar, QPoint(0, 0)),
                            sidebar.scrollArea()->viewport()->size());
        for (const auto& row : sidebar.rows()) {
            const QRect area(row.widget->mapTo(&sidebar, QPoint(0, 0)), row.widget->size());
            if (area.intersects(visible))
                rows.push_back({area, QString::fromStdString(row.name), QString::fromStdString(row.caption)});
        }
        viewport = visible;
    }
    struct Row {
        QRect area;
        QString name;
        QString caption;
    };
    brellin::bench::SidebarLibrary library;
    SilentPresenter presenter;
    fuzzmoor::ui::RigLibrarySidebarView sidebar;
    QImage image;
    std::vector<Row> rows;
    QRect viewport;
};

SidebarScene& sidebarScene() {
    application();
    static SidebarScene scene;
    return scene;
}

void BM_LibrarySidebar(benchmark::State& state) {
    SidebarScene& scene = sidebarScene();
    for (auto _ : state) {
        scene.sidebar.render(&scene.image);
        benchmark::DoNotOptimize(scene.image.constBits());
    }
}

void BM_LibrarySidebarReference(benchmark::State& state) {
    SidebarScene& scene = sidebarScene();
    QImage image = canvas(scene.image.size());
    const QFont headline = houseFont(TextStyle::headline);
    const QFont body = houseFont(TextStyle::body);
    const QFont caption2 = houseFont(TextStyle::caption2);
    const QColor rule(255, 255, 255, 31);
    const QColor dim(255, 255, 255, 128);
    const QPixmap drive = IconRegistry::icon("internaldrive", QColor(255, 255, 255, 166)).pixmap(14, 14);
    std::vector<QPixmap> tools;
    for (const char* name : {"plus", "square.and.arrow.down", "doc.on.doc", "ellipsis.circle"})
        tools.push_back(IconRegistry::icon(name, KitColors::orange()).pixmap(16, 16));
    // Texts laid out once, as the column keeps its rows' texts: the painter
    // draws what a frame needs and nothing is shaped again.
    const auto laidOut = [](const QString& text) {
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        return laid;
    };
    std::vector<QStaticText> names;
    std::vector<QStaticText> captions;
    for (const SidebarScene::Row& row : scene.rows) {
        names.push_back(laidOut(row.name));
        captions.push_back(laidOut(row.caption));
    }
    const QStaticText title = laidOut("Rigs");
    const QStaticText mine = laidOut("Mine");
    const QStaticText starters = laidOut("Starters");
    const int width = image.width();
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), KitColors::window());
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(headline);
        p.setPen(Qt::white);
        p.drawStaticText(QPointF(0, 12 - title.size().height() / 2), title);
        p.drawPixmap(width - 20, 5, drive);
        p.fillRect(QRect(0, 28, width, 1), rule);
        // The tab picker.
        p.setPen(QPen(KitColors::separator(), 1));
        p.setBrush(KitColors::controlBackground());
        p.drawRoundedRect(QRectF(16.5, 33.5, 167, 22), 5, 5);
        p.setBrush(KitColors::accent());
        p.drawRoundedRect(QRectF(17.5, 34.5, 82, 20), 4, 4);
        p.setFont(body);
        p.setPen(Qt::white);
        p.drawStaticText(QPointF(58.5 - mine.size().width() / 2, 44.5 - mine.size().height() / 2), mine);
        p.drawStaticText(QPointF(141.5 - starters.size().width() / 2, 44.5 - starters.size().height() / 2), starters);
        // The rows on screen.
        p.save();
        p.setClipRect(scene.viewport);
        for (std::size_t i = 0; i < scene.rows.size(); ++i) {
            const SidebarScene::Row& row = scene.rows[i];
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::transparent);
            p.drawRoundedRect(QRectF(row.area), 6, 6);
            const QRect inner = row.area.adjusted(8, 8, -8, -8);
            p.setFont(body);
            p.setPen(Qt::white);
            p.drawStaticText(inner.topLeft(), names[i]);
            p.setFont(caption2);
            p.setPen(dim);
            p.drawStaticText(QPoint(inner.left(), inner.top() + 18), captions[i]);
        }
        p.restore();
        // The toolbar.
        const int bar = image.height() - 30;
        p.fillRect(QRect(0, bar - 5, width, 1), rule);
        for (std::size_t i = 0; i < tools.size(); ++i) {
            const int x = i < 3 ? static_cast<int>(i) * 32 : width - 28;
            if (i < 3) {
                p.setPen(QPen(KitColors::orange(), 1));
                p.setBrush(KitColors::controlBackground());
                p.drawRoundedRect(QRectF(x + 0.5, bar + 0.5, 26, 24), 4, 4);
            }
            p.drawPixmap(x + 5, bar + 4, tools[i]);
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_TimelineGetters)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_SplitCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitCardReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteCard)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteCardReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibrarySidebar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibrarySidebarReference)->Unit(benchmark::kMicrosecond);


// ---- The main window ----------------------------------------------------------

/// The main window's content at 1400 x 860 over the seed rig (one board, its
/// Overdrive), beside a library of the eighteen starter rigs and 100 more.
struct MainWindowScene {
    MainWindowScene()
        : library("UiPaintBench-main", 100),
          engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          rig(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))),
          image(canvas(QSize(1400, 860))) {
        const auto board = rig->addBoard();
        rig->appendPedal(fuzzmoor::PedalType("Overdrive"), board, fuzzmoor::PedalLane::main());
        view = std::make_unique<fuzzmoor::ui::FuzzmoorBuilderView>(
            rig, *library.store, [] { return std::optional<double>(); }, nullptr, nullptr, nullptr, presenter);
        view->resize(image.size());
        view->show();
        QCoreApplication::processEvents();
    }
    brellin::bench::SidebarLibrary library;
    SilentPresenter presenter;
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> rig;
    std::unique_ptr<fuzzmoor::ui::FuzzmoorBuilderView> view;
    QImage image;
};

/// Every pixel of the window drawn again, as after it was covered.
void BM_MainWindowRepaint(benchmark::State& state) {
    MainWindowScene& scene = sceneOnce<MainWindowScene>();
    repaintWhole(state, *scene.view, scene.image);
}
BENCHMARK(BM_MainWindowRepaint)->Unit(benchmark::kMillisecond);

// ---- Kit periphery: XY pad, multi-slider, spectrum ----------------------------

void BM_XYPad(benchmark::State& state) {
    Rendered<ParameterXY> pad(QSize(200, 240), "Cutoff", std::make_shared<brellin::UIParamNode>(0.3),
                              ParameterRange{0, 1}, "Resonance", std::make_shared<brellin::UIParamNode>(0.6),
                              ParameterRange{0, 1});
    for (auto _ : state) pad.frame();
}

void BM_XYPadReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(200, 240));
    const QFont caption = houseFont(TextStyle::caption);
    const QFont digits = houseFont(TextStyle::caption, true);
    const int rows = QFontMetrics(caption).height() + QFontMetrics(digits).height() + 8;
    const QRectF padArea(0, 0, 200, 240 - rows);
    QColor cross = KitColors::separator();
    cross.setAlphaF(0.4f);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(KitColors::controlBackground());
        p.drawRoundedRect(padArea.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(QPen(cross, 0.5));
        p.drawLine(QPointF(100, 0), QPointF(100, padArea.height()));
        p.drawLine(QPointF(0, padArea.height() / 2), QPointF(200, padArea.height() / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(KitColors::accent());
        p.drawEllipse(QPointF(60, padArea.height() * 0.4), 6, 6);
        int y = static_cast<int>(padArea.height()) + 4;
        p.setFont(caption);
        p.setPen(KitColors::primaryText());
        const int captionHeight = QFontMetrics(caption).height();
        p.drawText(QRect(0, y, 200, captionHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Resonance"));
        p.drawText(QRect(0, y, 200, captionHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Cutoff"));
        y += captionHeight + 4;
        p.setFont(digits);
        p.setPen(KitColors::secondary());
        const int digitsHeight = QFontMetrics(digits).height();
        p.drawText(QRect(0, y, 200, digitsHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("0.600"));
        p.drawText(QRect(0, y, 200, digitsHeight), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0.300"));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

std::shared_ptr<brellin::BrellinBuffer> rampBuffer(int frames) {
    auto buffer = std::make_shared<brellin::BrellinBuffer>(frames, 1);
    for (int i = 0; i < frames; ++i) buffer->setValue(static_cast<double>(i % 17) / 16.0, i);
    return buffer;
}

void BM_MultiSlider(benchmark::State& state) {
    Rendered<MultiSlider> slider(QSize(400, 100), rampBuffer(64), 64, 0, ParameterRange{0, 1}, 100);
    for (auto _ : state) slider.frame();
}

void BM_MultiSliderReference(benchmark::State& state) {
    application();
    QImage image = canvas(QSize(400, 100));
    const double barWidth = 400.0 / 64;
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 400, 100), KitColors::controlBackground());
        for (int i = 0; i < 64; ++i) {
            const double b = static_cast<double>(i % 17) / 16.0 * 100;
            p.fillRect(QRectF(i * barWidth + 1, 100 - b, std::max(barWidth - 2, 1.0), b), KitColors::accent());
        }
        p.setPen(QPen(KitColors::separator(), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0.5, 0.5, 399, 99));
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

using brellin::bench::slopedSpectrum;

void BM_SpectrumCurve(benchmark::State& state) {
    Rendered<BrellinSpectrumView> view(QSize(1000, 200), slopedSpectrum(), 48000.0, 20.0, 20000.0, -100.0, 0.0, 0);
    if (view.view.magnitudes().size() != 1025) state.SkipWithError("the view copied nothing");
    for (auto _ : state) view.frame();
}

/// The curve as a bare painter draws it: the panel, the 0 dB line and the
/// polyline of the bins in range, its points computed each frame.
void BM_SpectrumCurveReference(benchmark::State& state) {
    application();
    const std::vector<float> magnitudes = slopedSpectrum()->snapshot();
    QImage image = canvas(QSize(1000, 200));
    QPolygonF trace;
    QColor faint(Qt::white);
    faint.setAlphaF(0.2f);
    QPen line(faint, 0.5);
    line.setCosmetic(true);
    QPen pen(KitColors::green(), 1.0);
    pen.setCosmetic(true);
    const double span = std::log(1000.0);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 1000, 200), KitColors::plotPanel());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(line);
        p.drawLine(QPointF(0, 0), QPointF(1000, 0));
        trace.clear();
        for (int i = 1; i <= 1024; ++i) {
            const double t = std::log(i * 48000.0 / 2048 / 20.0) / span;
            if (!(t >= 0.0 && t <= 1.0)) continue;
            const double level = 20.0 * std::log10(std::max(static_cast<double>(magnitudes[i]), 1e-10));
            const double v = std::clamp((level + 100.0) / 100.0, 0.0, 1.0);
            trace.append(QPointF(t * 1000, (1.0 - v) * 200));
        }
        p.setPen(pen);
        p.drawPolyline(trace);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

constexpr int waterfallRows = 200;

/// A waterfall of 200 rows, 1000 wide, its history full.
struct FullWaterfall {
    FullWaterfall()
        : view(QSize(1000, 400), slopedSpectrum(), 48000.0, 20.0, 20000.0, -100.0, 0.0, waterfallRows) {
        for (int r = 0; r < waterfallRows; ++r) view.view.poll();
    }
    Rendered<BrellinSpectrumView> view;
};

void BM_Waterfall(benchmark::State& state) {
    FullWaterfall waterfall;
    if (waterfall.view.view.historySize() != waterfallRows) state.SkipWithError("the history is not full");
    for (auto _ : state) waterfall.view.frame();
}

/// One poll (a row coloured and the picture scrolled) and the frame after it:
/// what each of the thirty updates a second costs.
void BM_WaterfallPollAndFrame(benchmark::State& state) {
    FullWaterfall waterfall;
    for (auto _ : state) {
        waterfall.view.view.poll();
        waterfall.view.frame();
    }
}

/// The waterfall drawn as written: every row, every column a rectangle filled
/// with its stripe's colour, from the history's magnitudes each frame.
void BM_WaterfallLiteralRectangles(benchmark::State& state) {
    application();
    const std::vector<float> magnitudes = slopedSpectrum()->snapshot();
    const std::vector<std::vector<float>> history(waterfallRows, magnitudes);
    QImage image = canvas(QSize(1000, 400));
    const SpectrumSettings settings{48000.0, 20.0, 20000.0, -100.0, 0.0};
    const double rowHeight = 400.0 / waterfallRows;
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(QRect(0, 0, 1000, 400), KitColors::plotPanel());
        for (int r = 0; r < waterfallRows; ++r) {
            const std::vector<float>& row = history[static_cast<std::size_t>(r)];
            const double y = r * rowHeight;
            int left = 0;
            for (int i = 0; i < 1000; ++i) {
                const double hz = settings.minHz * std::pow(settings.maxHz / settings.minHz, i / 1000.0);
                const auto b = std::min(static_cast<std::int64_t>(hz * 2048 / settings.sampleRate), std::int64_t{1024});
                if (b < 0 || b >= static_cast<std::int64_t>(row.size())) continue;
                if (i > left) {
                    const double v = spectrumLevel(row[static_cast<std::size_t>(b)], settings.floorDB, settings.ceilDB);
                    p.fillRect(QRectF(left, y, i - left, rowHeight),
                               QColor::fromHsvF(0.33f, static_cast<float>(std::min(1.5 * v, 1.0)), static_cast<float>(v)));
                }
                left = i;
            }
        }
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_XYPad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_XYPadReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultiSlider)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultiSliderReference)->Unit(benchmark::kMicrosecond);
// ---- Board bar and MIDI indicator -------------------------------------------------

constexpr int barBoards = 8;
const QSize barSize(1100, fuzzmoor::ui::BoardBarView::barHeight);

/// A stopped rig of eight finished boards and its MIDI controller on the loopback device with two sources.
struct BarRig {
    BarRig()
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          fuzzmoor(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))),
          backend(std::make_shared<platform::LoopbackMidiBackend>()) {
        for (int i = 0; i < barBoards; ++i) fuzzmoor->finalizeBoard(fuzzmoor->addBoard());
        fuzzmoor->soloBoard(fuzzmoor->boards.get().front(), 0.0);
        controller = std::make_shared<fuzzmoor::MIDIController>(engine, fuzzmoor, "UiPaintBench", backend);
        backend->addSource("Foot Controller");
        backend->addSource("Keys");
        controller->start();
        platform::MainExecutor::current().pump();
    }
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::shared_ptr<platform::LoopbackMidiBackend> backend;
    std::shared_ptr<fuzzmoor::MIDIController> controller;
};

BarRig& barRig() {
    application();
    static BarRig made;
    return made;
}

void BM_BoardBar(benchmark::State& state) {
    BarRig& rig = barRig();
    Rendered<fuzzmoor::ui::BoardBarView> bar(barSize, rig.fuzzmoor, std::make_shared<platform::ObservableProperty<int>>(1),
                                             std::make_shared<platform::ObservableProperty<double>>(0.3), [] {},
                                             std::nullopt, fuzzmoor::ui::ViewContext{});
    for (auto _ : state) bar.frame();
}

/// A bordered button as the house style draws it: a rounded fill, a rim and its text.
void referenceBarButton(QPainter& p, const QRect& area, const QColor& fill, const QString& text) {
    p.setPen(QPen(fill.darker(140), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignCenter, text);
}

/// A horizontal slider: the groove, its filled part and the handle.
void referenceBarSlider(QPainter& p, const QRect& area, double value) {
    const int y = area.center().y();
    p.setPen(Qt::NoPen);
    p.setBrush(KitColors::controlBackground());
    p.drawRoundedRect(QRectF(area.left(), y - 2, area.width(), 4), 2, 2);
    p.setBrush(KitColors::accent());
    const int x = area.left() + static_cast<int>(value * area.width());
    p.drawRoundedRect(QRectF(area.left(), y - 2, x - area.left(), 4), 2, 2);
    p.setPen(QPen(KitColors::separator(), 1.0));
    p.setBrush(KitColors::controlBackground().lighter(130));
    p.drawRoundedRect(QRectF(x - 5, y - 6, 10, 12), 2, 2);
}

void BM_BoardBarReference(benchmark::State& state) {
    application();
    QImage image = canvas(barSize);
    const QFont caption = houseFont(TextStyle::caption2);
    QFont title = houseFont(TextStyle::body);
    title.setPixelSize(12);
    title.setWeight(QFont::DemiBold);
    QFont badge = title;
    badge.setBold(true);
    const QPixmap speaker = IconRegistry::icon("speaker.wave.2.fill", Qt::white).pixmap(16, 16);
    const QPixmap plus = IconRegistry::icon("plus", Qt::white).pixmap(12, 12);
    const brellin::ui::LampLook lamp{.lit = KitColors::green(), .dark = QColor::fromRgbF(0.16f, 0.16f, 0.16f),
                                     .dotRadius = 6.0, .glowRadius = 9.0, .glowOpacity = 0.75, .glowSolidTo = 0.5};
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(houseFont(TextStyle::body));
        referenceBarButton(p, QRect(0, 14, 52, 22), KitColors::accent(), "Solo");
        referenceBarButton(p, QRect(52, 14, 52, 22), KitColors::controlBackground(), "Blend");
        referenceBarButton(p, QRect(109, 14, 79, 22), KitColors::orange(), "All");
        p.setFont(caption);
        p.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.65f));
        p.drawText(QRect(0, 41, 30, 16), Qt::AlignVCenter, "XFade");
        referenceBarSlider(p, QRect(35, 41, 120, 16), 0.03);
        p.setPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.65f));
        p.drawText(QRect(160, 41, 28, 16), Qt::AlignVCenter, "0.3s");
        p.drawText(QRect(0, 62, 30, 24), Qt::AlignVCenter, "Vol");
        referenceBarSlider(p, QRect(35, 62, 120, 24), 1.0);
        referenceBarButton(p, QRect(160, 62, 28, 24), KitColors::orange(), QString());
        p.drawPixmap(166, 66, speaker);
        p.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.18f), 1.0));
        p.drawLine(QPointF(198.5, 0), QPointF(198.5, barSize.height()));
        for (int i = 0; i < barBoards; ++i) {
            const QRectF tab(209 + i * 114 + 1, 19, 102, 72);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.14f, 0.14f, 0.14f));
            p.drawRoundedRect(tab, 8, 8);
            p.setBrush(Qt::NoBrush);
            p.setPen(i == 1 ? QPen(KitColors::orange(), 2.0) : QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.18f), 1.0));
            p.drawRoundedRect(tab, 8, 8);
            p.setFont(title);
            p.setPen(Qt::white);
            p.drawText(QRectF(tab.left() + 7, tab.top() + 7, 88, 15), Qt::AlignCenter, "Board " + QString::number(i + 1));
            brellin::ui::paintLamp(p, QPointF(tab.left() + 20, tab.top() + 35), lamp, i == 0);
            for (int b = 0; b < 2; ++b) {
                const QRectF box(tab.left() + 37 + b * 30, tab.top() + 24, 22, 22);
                p.setPen(Qt::NoPen);
                p.setBrush(i == 0 && b == 0 ? KitColors::meterYellow() : QColor::fromRgbF(0.16f, 0.16f, 0.16f));
                p.drawRoundedRect(box, 4, 4);
                p.setFont(badge);
                p.setPen(i == 0 && b == 0 ? Qt::black : Qt::white);
                p.drawText(box, Qt::AlignCenter, b == 0 ? "S" : "B");
            }
            referenceBarSlider(p, QRect(int(tab.left()) + 7, int(tab.top()) + 51, 88, 14), 0.8);
        }
        p.setPen(QPen(QColor::fromRgbF(1.0f, 1.0f, 1.0f, 0.18f), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(209 + barBoards * 114 + 0.5, 40.5, 29, 29), 8, 8);
        p.drawPixmap(209 + barBoards * 114 + 9, 49, plus);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_MIDIIndicator(benchmark::State& state) {
    BarRig& rig = barRig();
    RenderedPart<fuzzmoor::ui::MIDIIndicatorView> indicator(rig.controller, [] {});
    for (auto _ : state) indicator.frame();
}

void BM_MIDIIndicatorReference(benchmark::State& state) {
    BarRig& rig = barRig();
    fuzzmoor::ui::MIDIIndicatorView sized(rig.controller, [] {});
    QImage image = canvas(sized.sizeHint());
    QFont count = houseFont(TextStyle::caption2, true);
    count.setPixelSize(10);
    count.setWeight(QFont::DemiBold);
    const QIcon symbol = IconRegistry::icon("pianokeys", KitColors::green());
    for (auto _ : state) {
        QPainter p(&image);
        symbol.paint(&p, QRect(2, (image.height() - 13) / 2, 13, 13));
        p.setFont(count);
        p.setPen(KitColors::green());
        p.drawText(QRect(18, 0, image.width() - 18, image.height()), Qt::AlignCenter, "2");
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_BoardBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoardBarReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MIDIIndicator)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MIDIIndicatorReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumCurve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumCurveReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Waterfall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterfallPollAndFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WaterfallLiteralRectangles)->Unit(benchmark::kMillisecond);

// ---- The board editor -----------------------------------------------------------

/// The board editor at 1000 x 900 over a board of eight faces of the common
/// kinds, with three versions saved in memory.
struct BoardEditorScene {
    BoardEditorScene()
        : engine(brellin::SynthesisEngine::make(brellin::bench::applicationConfig())),
          rig(std::make_shared<fuzzmoor::Fuzzmoor>(engine, fuzzmoor::InputSource::liveInput(0))),
          image(canvas(QSize(1000, 900))) {
        auto board = rig->addBoard();
        for (const char* kind : {"Compressor", "Overdrive", "Fuzz", "Chorus", "Phaser", "Delay", "Plate Reverb",
                                 "Graphic EQ"})
            board = rig->appendPedal(fuzzmoor::PedalType(kind), board, fuzzmoor::PedalLane::main());
        for (const char* name : {"Intro", "Verse", "Chorus"}) store.capture(*board, name);
        view = std::make_unique<fuzzmoor::ui::BoardEditorView>(rig, 0, store, presenter);
        view->resize(image.size());
        view->show();
        QCoreApplication::processEvents();
    }
    fuzzmoor::BoardVersionStore store;
    SilentPresenter presenter;
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<fuzzmoor::Fuzzmoor> rig;
    std::unique_ptr<fuzzmoor::ui::BoardEditorView> view;
    QImage image;
};

void BM_BoardEditorRepaint(benchmark::State& state) {
    BoardEditorScene& scene = sceneOnce<BoardEditorScene>();
    repaintWhole(state, *scene.view, scene.image);
}
BENCHMARK(BM_BoardEditorRepaint)->Unit(benchmark::kMillisecond);

// ---- Performance panels ----------------------------------------------------------

constexpr QSize transportSize(360, 300);
constexpr QSize performanceSize(480, 900);

/// The benchmarks' eight-process list on an engine that never renders, its
/// event started: eight held processes playing.
struct PerformanceRig {
    PerformanceRig() : engine(brellin::bench::startedApplicationEngine()), list(brellin::bench::eightProcessList(engine)) {
        list->next();
        platform::MainExecutor::current().pump();
    }
    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<brellin::BrellinEventList> list;
};

PerformanceRig& performanceRig() {
    static PerformanceRig* rig = new PerformanceRig();  // kept for the whole run
    return *rig;
}

/// What a bare painter draws for a panel: each part of the view's widget
/// tree that is on screen, found once, drawn by hand with the same texts,
/// fonts, colours and places (texts, rectangles, circles; the stock
/// controls as plain shapes).
class PanelReference {
public:
    explicit PanelReference(QWidget& root) : _root(root), _size(root.size()) { collect(root, QRect(QPoint(), _size)); }

    void draw(QImage& image) const {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Part& part : _parts) {
            p.setClipRect(part.clip);
            switch (part.kind) {
            case Kind::fill: p.fillRect(part.rect, part.color); break;
            case Kind::dot:
                p.setPen(Qt::NoPen);
                p.setBrush(part.color);
                p.drawEllipse(QRectF(part.rect));
                break;
            case Kind::text:
                p.setFont(part.font);
                p.setPen(part.color);
                p.drawText(part.rect, part.flags, part.text);
                break;
            case Kind::button: referenceButton(p, part.rect, part.text, part.font); break;
            case Kind::slider: referenceBarSlider(p, part.rect, part.value); break;
            case Kind::field:
                p.setPen(QPen(KitColors::separator(), 1.0));
                p.setBrush(KitColors::window());
                p.drawRoundedRect(QRectF(part.rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                p.setFont(part.font);
                p.setPen(KitColors::secondary());
                p.drawText(part.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, part.text);
                break;
            case Kind::scrollBar: referenceScrollBar(p, part.rect); break;
            }
        }
        p.end();
    }

    QSize size() const { return _size; }

private:
    enum class Kind { fill, dot, text, button, slider, field, scrollBar };
    struct Part {
        Kind kind;
        QRect rect;
        QRect clip;
        QColor color{};
        QString text{};
        QFont font{};
        int flags = 0;
        double value = 0.0;
    };

    void collect(QWidget& widget, QRect clip) {
        const QRect rect(widget.mapTo(&_root, QPoint()), widget.size());
        if (!widget.isVisible() || !clip.intersects(rect)) return;
        if (qobject_cast<BrellinEventListPerformanceView*>(&widget) || qobject_cast<BrellinEventListView*>(&widget) ||
            qobject_cast<BrellinProcessView*>(&widget) || qobject_cast<ProcessPanelColumn*>(&widget)) {
            add({.kind = Kind::fill, .rect = rect, .clip = clip, .color = KitColors::controlBackground()});
        }
        std::vector<QRect> rules;
        if (const auto* transport = qobject_cast<BrellinEventListView*>(&widget)) rules = transport->dividerRects();
        if (const auto* panel = qobject_cast<BrellinProcessView*>(&widget)) rules = panel->dividerRects();
        for (const QRect& rule : rules)
            add({.kind = Kind::fill, .rect = rule.translated(rect.topLeft()), .clip = clip, .color = KitColors::separator()});
        if (qobject_cast<Divider*>(&widget)) {
            add({.kind = Kind::fill, .rect = rect, .clip = clip, .color = KitColors::separator()});
        } else if (const auto* header = qobject_cast<PanelHeader*>(&widget)) {
            const auto place = [&](const QRect& inside) { return inside.translated(rect.topLeft()); };
            add({.kind = Kind::dot, .rect = place(header->dotRect()), .clip = clip, .color = header->dotColor()});
            add({.kind = Kind::text, .rect = place(header->titleRect()), .clip = clip, .color = KitColors::primaryText(),
                 .text = header->title(), .font = houseFont(TextStyle::headline),
                 .flags = Qt::AlignLeft | Qt::AlignVCenter});
            add({.kind = Kind::text, .rect = place(header->trailingRect()), .clip = clip,
                 .color = KitColors::secondary(), .text = header->trailing(), .font = houseFont(TextStyle::caption, true),
                 .flags = Qt::AlignRight | Qt::AlignVCenter});
        } else if (const auto* label = qobject_cast<QLabel*>(&widget)) {
            add({.kind = Kind::text, .rect = rect, .clip = clip, .color = label->palette().color(QPalette::WindowText),
                 .text = label->text(), .font = label->font(), .flags = static_cast<int>(label->alignment())});
        } else if (const auto* button = qobject_cast<QPushButton*>(&widget)) {
            add({.kind = Kind::button, .rect = rect, .clip = clip, .text = button->text(), .font = button->font()});
        } else if (const auto* slider = qobject_cast<QSlider*>(&widget)) {
            const int span = std::max(1, slider->maximum() - slider->minimum());
            add({.kind = Kind::slider, .rect = rect, .clip = clip,
                 .value = static_cast<double>(slider->value() - slider->minimum()) / span});
        } else if (const auto* field = qobject_cast<QLineEdit*>(&widget)) {
            add({.kind = Kind::field, .rect = rect, .clip = clip, .text = field->placeholderText(), .font = field->font()});
        } else if (qobject_cast<QScrollBar*>(&widget)) {
            add({.kind = Kind::scrollBar, .rect = rect, .clip = clip});
        } else if (const auto* amp = qobject_cast<AmpRow*>(&widget)) {
            const QFont mono = houseFont(TextStyle::caption, true);
            add({.kind = Kind::text, .rect = QRect(rect.left(), rect.top(), AmpRow::wordWidth, rect.height()),
                 .clip = clip, .color = KitColors::secondary(), .text = QStringLiteral("Amp"), .font = mono,
                 .flags = Qt::AlignLeft | Qt::AlignVCenter});
            add({.kind = Kind::text,
                 .rect = QRect(rect.right() + 1 - AmpRow::labelWidth, rect.top(), AmpRow::labelWidth, rect.height()),
                 .clip = clip, .color = KitColors::primaryText(), .text = amp->labelText(), .font = mono,
                 .flags = Qt::AlignRight | Qt::AlignVCenter});
        }
        if (auto* transport = qobject_cast<BrellinEventListView*>(&widget)) {
            addRow(*transport->nowRow(), "Now", transport->nowIndexText(), transport->nowDescription(), clip);
            addRow(*transport->nextRow(), "Next", transport->nextIndexText(), transport->nextDescription(), clip);
        }
        // What a scroll area holds is drawn inside its viewport only.
        if (auto* scroll = qobject_cast<QScrollArea*>(&widget))
            clip &= QRect(scroll->viewport()->mapTo(&_root, QPoint()), scroll->viewport()->size());
        for (QObject* child : widget.children())
            if (auto* inner = qobject_cast<QWidget*>(child)) collect(*inner, clip);
    }

    /// An event row: the label and the index in the monospaced caption, the
    /// description wrapped beside them.
    void addRow(QWidget& row, const char* label, const QString& index, const QString& description, QRect clip) {
        const QRect rect(row.mapTo(&_root, QPoint()), row.size());
        const QFont mono = houseFont(TextStyle::caption, true);
        const int flags = Qt::AlignLeft | Qt::AlignTop;
        add({.kind = Kind::text, .rect = QRect(rect.left(), rect.top(), 36, rect.height()), .clip = clip,
             .color = KitColors::secondary(), .text = label, .font = mono, .flags = flags});
        add({.kind = Kind::text, .rect = QRect(rect.left() + 44, rect.top(), 32, rect.height()), .clip = clip,
             .color = KitColors::primaryText(), .text = index, .font = mono, .flags = flags});
        add({.kind = Kind::text, .rect = rect.adjusted(84, 0, 0, 0), .clip = clip, .color = KitColors::primaryText(),
             .text = description, .font = houseFont(TextStyle::caption), .flags = flags | Qt::TextWordWrap});
    }

    void add(Part part) { _parts.push_back(std::move(part)); }

    QWidget& _root;
    QSize _size;
    std::vector<Part> _parts;
};

void BM_EventListView(benchmark::State& state) {
    Rendered<BrellinEventListView> view(transportSize, performanceRig().list);
    for (auto _ : state) view.frame();
}

void BM_EventListReference(benchmark::State& state) {
    Rendered<BrellinEventListView> view(transportSize, performanceRig().list);
    const PanelReference reference(view.view);
    QImage image = canvas(transportSize);
    for (auto _ : state) {
        reference.draw(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_PerformanceView(benchmark::State& state) {
    PerformanceRig& rig = performanceRig();
    Rendered<BrellinEventListPerformanceView> view(performanceSize, rig.list, rig.engine);
    if (view.view.column()->count() != 8) state.SkipWithError("not eight panels");
    for (auto _ : state) view.frame();
}

void BM_PerformanceReference(benchmark::State& state) {
    PerformanceRig& rig = performanceRig();
    Rendered<BrellinEventListPerformanceView> view(performanceSize, rig.list, rig.engine);
    const PanelReference reference(view.view);
    QImage image = canvas(performanceSize);
    for (auto _ : state) {
        reference.draw(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK(BM_EventListView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventListReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerformanceReference)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    application();
    {
        // The first face the process builds loads the font database; timed
        // apart from the rounds.
        FaceBuildTimes& times = faceBuildTimes();
        times.firstKind = "Overdrive";
        const auto pedal = fuzzmoor::PedalRegistry::makePedal(times.firstKind);
        const auto start = std::chrono::steady_clock::now();
        const fuzzmoor::ui::PedalView first(pedal);
        times.first = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        const char* faceLabels[] = {"Overdrive face", "Two-unit amp face (California)",
                                    "Widest and tallest face (Cali Hi-Gain)"};
        for (int i = 0; i < 3; ++i) {
            const std::string view = "BM_PedalFace/" + std::to_string(i);
            const std::string reference = "BM_PedalFaceReference/" + std::to_string(i);
            r.printRatioWithRange((std::string(faceLabels[i]) + " / bare painter").c_str(), view, reference,
                                  "at most 1.5");
            if (const auto time = r.cpu(view)) std::printf("%s: %.3f ms per frame\n", faceLabels[i], *time / 1e6);
        }
        r.printRatioWithRange("Row of 12 faces / bare painter", "BM_PedalFaceRow", "BM_PedalFaceRowReference",
                              "at most 1.5");
        if (const auto row = r.cpu("BM_PedalFaceRow"))
            std::printf("Row of 12 faces: %.3f ms per frame (aim: under 8, half a 60 Hz frame)\n", *row / 1e6);
        if (const auto row = r.cpu("BM_PedalFaceRowReference"))
            std::printf("Row of 12 faces, bare painter: %.3f ms per frame\n", *row / 1e6);
        const FaceBuildTimes& builds = faceBuildTimes();
        if (!builds.kinds.empty()) {
            std::vector<double> medians;
            std::size_t worst = 0;
            for (std::size_t i = 0; i < builds.kinds.size(); ++i) {
                medians.push_back(medianOf(builds.microseconds[i]));
                if (medians.back() > medians[worst]) worst = i;
            }
            std::printf("Face build, %zu kinds: median kind %.2f ms, worst kind %.2f ms (%s) (aim: worst under 5)\n",
                        builds.kinds.size(), medianOf(medians) / 1e3, medians[worst] / 1e3,
                        builds.kinds[worst].c_str());
        }
        std::printf("First face of the process (%s, the fonts loaded with it): %.2f ms\n", builds.firstKind.c_str(),
                    builds.first / 1e3);
        r.printRatioWithRange("Looper face, playing (660 px) / bare painter", "BM_LooperFace", "BM_LooperFaceReference",
                              "at most 1.5");
        if (const auto time = r.cpu("BM_LooperFace")) std::printf("Looper face: %.3f ms per frame\n", *time / 1e6);
        r.printRatioWithRange("Timeline poll, nothing new / the ten bare getters", "BM_TimelinePoll",
                              "BM_TimelineGetters", "at most 2");
        if (const auto poll = r.cpu("BM_TimelinePoll"))
            std::printf("Timeline poll: %.2f us (aim: well under 100 us)\n", *poll / 1e3);
        r.printRatioWithRange("Split card / bare painter", "BM_SplitCard", "BM_SplitCardReference", "at most 1.5");
        r.printRatioWithRange("Stereo route card / bare painter", "BM_RouteCard", "BM_RouteCardReference", "at most 1.5");
        r.printRatioWithRange("Width badge, STEREO / bare painter", "BM_WidthBadge/2", "BM_WidthBadgeReference/2",
                              "at most 1.5");
        r.printRatioWithRange("Width badge, MONO / bare painter", "BM_WidthBadge/1", "BM_WidthBadgeReference/1",
                              "at most 1.5");
        if (const auto router = r.cpu("BM_ChainRouterView"))
            std::printf("Chain router view, two boards of two faces, whole repaint: %.2f ms per frame, %.2f of the "
                        "16.7 ms frame (aim: under 1)\n",
                        *router / 1e6, *router / 1e6 / (1000.0 / 60.0));
        if (const auto window = r.cpu("BM_MainWindowRepaint"))
            std::printf("Main window, 1400 x 860, seed rig, whole repaint: %.2f ms per frame, %.2f of the 16.7 ms "
                        "frame (aim: under 1)\n",
                        *window / 1e6, *window / 1e6 / (1000.0 / 60.0));
        if (const auto editor = r.cpu("BM_BoardEditorRepaint"))
            std::printf("Board editor, eight faces, 1000 x 900, whole repaint: %.2f ms per frame, %.2f of the 16.7 ms "
                        "frame (aim: under 1)\n",
                        *editor / 1e6, *editor / 1e6 / (1000.0 / 60.0));
        r.printRatioWithRange("Rig library column, 318 rigs, mid-scroll / bare painter", "BM_LibrarySidebar",
                              "BM_LibrarySidebarReference", "at most 1.5");
        r.printRatioWithRange("Board bar, 8 boards / bare painter", "BM_BoardBar", "BM_BoardBarReference", "at most 1.5");
        r.printRatioWithRange("MIDI indicator, 2 devices / bare painter", "BM_MIDIIndicator", "BM_MIDIIndicatorReference",
                              "at most 1.5");
        r.printRatioWithRange("Event-list transport panel / bare painter", "BM_EventListView", "BM_EventListReference",
                              "at most 1.5");
        r.printRatioWithRange("Performance screen, 8 process panels / bare painter", "BM_PerformanceView",
                              "BM_PerformanceReference", "at most 1.5");
        r.printRatioWithRange("Knob / bare painter", "BM_KnobView", "BM_KnobReference", "at most 1.5");
        r.printRatioWithRange("XY pad / bare painter", "BM_XYPad", "BM_XYPadReference", "at most 1.5");
        r.printRatioWithRange("Multi-slider, 64 bars / bare painter", "BM_MultiSlider", "BM_MultiSliderReference",
                              "at most 1.5");
        r.printRatioWithRange("Spectrum curve, fftSize 2048 / bare polyline", "BM_SpectrumCurve",
                              "BM_SpectrumCurveReference", "at most 1.5");
        r.printRatioWithRange("Waterfall, literal rectangles / kept picture (200 rows x 1000 columns)",
                              "BM_WaterfallLiteralRectangles", "BM_Waterfall", "at least 10");
        if (const auto frame = r.cpu("BM_WaterfallPollAndFrame"))
            std::printf("Waterfall, one poll and its frame: %.3f ms (aim: under 33)\n", *frame / 1e6);
        r.printRatioWithRange("Knob turning, a new value each frame (its redraw and the notice) / bare painter",
                              "BM_KnobViewTurning", "BM_KnobReference");
        r.printRatioWithRange("CPU view / bare painter", "BM_CPUView", "BM_CPUViewReference", "at most 1.5");
        r.printRatioWithRange("Scope, 3 lanes / bare painter", "BM_ScopeView/3", "BM_ScopeReference/3", "at most 1.5");
        r.printRatioWithRange("Scope, 4 lanes / bare painter", "BM_ScopeView/4", "BM_ScopeReference/4", "at most 1.5");
        r.printRatioWithRange("Output scope panel, 188 x 146, 3 lanes / bare painter", "BM_ScopePanel",
                              "BM_ScopePanelReference", "at most 1.5");
        r.printRatioWithRange("Node tree, 1000 nodes open / bare painter", "BM_NodeTreeView", "BM_NodeTreeReference",
                              "at most 1.5");
        r.printRatioWithRange("Message log, 200 messages / bare painter", "BM_MessageLogView", "BM_MessageLogReference",
                              "at most 1.5");
        r.printRatioWithRange("Envelope, 600 x 200 / bare painter", "BM_EnvelopeView", "BM_EnvelopeReference",
                              "at most 1.5");
        if (const auto post = r.cpu("BM_MessageLogNewMessage"))
            std::printf("Message log, one new message into a full log: %.3f ms (aim: under 2)\n", *post / 1e6);
        r.printRatioWithRange("Tempo strip / bare painter", "BM_TempoStrip", "BM_TempoStripReference", "at most 1.5");
        r.printRatioWithRange("Tuner meter / bare painter", "BM_TunerMeter", "BM_TunerMeterReference", "at most 1.5");
        r.printRatioWithRange("Lamp / bare painter", "BM_LEDView", "BM_LEDReference", "at most 1.5");
        r.printRatioWithRange("Footswitch / bare painter", "BM_FootswitchView", "BM_FootswitchReference", "at most 1.5");
        r.printRatioWithRange("Selector / bare painter", "BM_SelectorView", "BM_SelectorReference", "at most 1.5");
        r.printRatioWithRange("Switch, 4 options / bare painter", "BM_SwitchView", "BM_SwitchReference", "at most 1.5");
        r.printRatioWithRange("Fader / bare painter", "BM_FaderView", "BM_FaderReference", "at most 1.5");
        r.printRatioWithRange("Sync knob, free / bare painter", "BM_SyncKnobView/0", "BM_SyncKnobReference/0",
                              "at most 1.5");
        r.printRatioWithRange("Sync knob, synced / bare painter", "BM_SyncKnobView/1", "BM_SyncKnobReference/1",
                              "at most 1.5");
        for (const char* part : {"BM_LEDView", "BM_FootswitchView", "BM_SelectorView", "BM_SwitchView", "BM_FaderView",
                                 "BM_SyncKnobView/0", "BM_SyncKnobView/1"})
            if (const auto time = r.cpu(part)) std::printf("%s: %.1f us per paint (aim: well under 1 ms)\n", part, *time / 1e3);
        if (const auto first = r.cpu("BM_GlyphTemplateFirst"))
            std::printf("Glyph template, first request: %.1f us\n", *first / 1e3);
        if (const auto cached = r.cpu("BM_GlyphTemplateCached"))
            std::printf("Glyph template, cached request: %.3f us\n", *cached / 1e3);
        r.printRatioWithRange("Glyph template, first / cached", "BM_GlyphTemplateFirst", "BM_GlyphTemplateCached");
        if (const auto scope = r.cpu("BM_ScopeView/4"))
            std::printf("Scope, 4 lanes: %.3f ms per frame, %.1f %% of the 33.3 ms poll\n", *scope / 1e6,
                        100.0 * *scope / 33.333333e6);
    });
}
