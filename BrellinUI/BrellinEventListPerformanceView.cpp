#include "BrellinUI/BrellinEventListPerformanceView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinUI/BrellinEventListView.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceControls.h"
#include "BrellinUI/PerformanceRules.h"
#include "BrellinUI/ProcessPanelColumn.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::milliseconds pollPeriod{100};

}  // namespace

BrellinEventListPerformanceView::BrellinEventListPerformanceView(std::shared_ptr<BrellinEventList> list,
                                                                 std::shared_ptr<SynthesisEngine> engine,
                                                                 QWidget* parent)
    : QWidget(parent), _list(std::move(list)) {
    setMinimumSize(360, 320);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(12);
    _transport = new BrellinEventListView(_list, this);
    stack->addWidget(_transport);
    stack->addWidget(new Divider(this));

    _hints = new QWidget(this);
    auto* hints = new QVBoxLayout(_hints);
    hints->setContentsMargins(0, 0, 0, 0);
    hints->setSpacing(4);
    hints->addWidget(makePanelLabel(QStringLiteral("No processes running"), TextStyle::caption, false,
                                    KitColors::secondary(), _hints));
    hints->addWidget(makePanelLabel(QStringLiteral("Press Next to fire the queued event."), TextStyle::caption2, false,
                                    KitColors::secondary(), _hints));
    hints->addStretch(1);
    stack->addWidget(_hints, 1);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _column = new ProcessPanelColumn(std::move(engine));
    _scroll->setWidget(_column);
    _scroll->hide();
    stack->addWidget(_scroll, 1);
}

BrellinEventListPerformanceView::~BrellinEventListPerformanceView() = default;

std::unique_ptr<BrellinWindow> BrellinEventListPerformanceView::presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                                                std::shared_ptr<SynthesisEngine> engine,
                                                                                std::optional<std::string> title,
                                                                                int width, int height) {
    auto window = std::make_unique<BrellinWindow>(title.value_or(list->id()), width, height);
    window->open([list = std::move(list), engine = std::move(engine)] {
        return new BrellinEventListPerformanceView(list, engine);
    });
    return window;
}

void BrellinEventListPerformanceView::refresh() {
    if (!_column->showProcesses(activeProcesses(*_list))) return;
    const bool empty = _column->count() == 0;
    _hints->setVisible(empty);
    _scroll->setVisible(!empty);
}

void BrellinEventListPerformanceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(pollPeriod, [this] { refresh(); });
}

void BrellinEventListPerformanceView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinEventListPerformanceView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::controlBackground());
}

}  // namespace brellin::ui
