/*
 * Shows two load figures that come from a pair of functions, so the rows don't depend on the
 * engine itself. The engine constructor wraps its engine in such a pair and delegates to the other
 * one; while the view is shown, a poller calls read(), which copies both figures into their rows.
 */
#include "BrellinUI/BrellinStatusView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinUI/CPURow.h"

#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

BrellinStatusView::Meters engineMeters(std::shared_ptr<SynthesisEngine> engine) {
    // Each lambda holds its own share of the engine, which therefore lives at least as long as the
    // view's meters.
    return {.average = [engine] { return engine->averageCPU(); }, .peak = [engine] { return engine->peakCPU(); }};
}

}  // namespace

BrellinStatusView::BrellinStatusView(std::shared_ptr<SynthesisEngine> engine, QWidget* parent)
    : BrellinStatusView(engineMeters(std::move(engine)), parent) {}

BrellinStatusView::BrellinStatusView(Meters meters, QWidget* parent)
    : QWidget(parent), _meters(std::move(meters)), _average(new CPURow("CPU Avg", percentWidth, this)),
      _peak(new CPURow("CPU Peak", percentWidth, this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(_average);
    column->addWidget(_peak);
}

BrellinStatusView::~BrellinStatusView() = default;

void BrellinStatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(std::chrono::milliseconds(100), [this] { read(); });
}

void BrellinStatusView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinStatusView::read() {
    // Both functions must be set: calling an empty std::function throws std::bad_function_call.
    _average->setValue(_meters.average());
    _peak->setValue(_meters.peak());
}

}  // namespace brellin::ui
