/*
 * Shows the processes of an event list that are sounding now. The constructor builds the widgets
 * in their empty state, and showing the view starts a poller whose callback is refresh(), which
 * passes the active processes to the column and, when the column reports a change, brings the
 * count label and the empty label into line with it. Hiding the view stops the polling, so a
 * hidden view keeps its last contents until it is shown again.
 */
#include "BrellinUI/BrellinRunningProcessesView.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceControls.h"
#include "BrellinUI/PerformanceRules.h"
#include "BrellinUI/ProcessPanelColumn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::milliseconds pollPeriod{100};

}  // namespace

BrellinRunningProcessesView::BrellinRunningProcessesView(std::shared_ptr<BrellinEventList> list,
                                                         std::shared_ptr<SynthesisEngine> engine, QWidget* parent)
    : QWidget(parent), _list(std::move(list)) {
    setMinimumWidth(320);
    // The paint fills the whole rect: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(
        houseLabel(QStringLiteral("Running"), TextStyle::headline, false, KitColors::primaryText(), this));
    header->addStretch(1);
    _count = houseLabel(QStringLiteral("0"), TextStyle::caption, true, KitColors::secondary(), this);
    header->addWidget(_count);
    stack->addLayout(header);
    stack->addWidget(new Divider(this));
    // The starting state matches an empty list: count "0", this label visible and the column
    // hidden. refresh() leaves all three alone until the column reports a change, so they have to
    // agree from the start.
    _empty = houseLabel(QStringLiteral("No running processes"), TextStyle::caption, true, KitColors::secondary(),
                            this);
    stack->addWidget(_empty);
    _column = new ProcessPanelColumn(std::move(engine), this);
    _column->hide();
    stack->addWidget(_column);
    stack->addStretch(1);
}

BrellinRunningProcessesView::~BrellinRunningProcessesView() = default;

std::unique_ptr<BrellinWindow> BrellinRunningProcessesView::presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                                            std::shared_ptr<SynthesisEngine> engine,
                                                                            std::optional<std::string> title,
                                                                            int width, int height) {
    // Moving the string out leaves the optional engaged, so the test below still tells whether a
    // title was given. The id has to be read here, before list is moved into the lambda. A list
    // with id "intro" and no title gives "intro — Running".
    std::string shown = title ? std::move(*title) : list->id();
    if (!title) shown += " \u2014 Running";
    auto window = std::make_unique<BrellinWindow>(std::move(shown), width, height);
    window->open([list = std::move(list), engine = std::move(engine)] {
        return new BrellinRunningProcessesView(list, engine);
    });
    return window;
}

void BrellinRunningProcessesView::refresh() {
    // The column compares the processes with those it shows. On false, the labels already fit and
    // nothing is laid out again.
    if (!_column->showProcesses(activeProcesses(*_list))) return;
    const int count = _column->count();
    _count->setText(QString::number(count));
    _empty->setVisible(count == 0);
    _column->setVisible(count > 0);
}

QString BrellinRunningProcessesView::countText() const { return _count->text(); }

void BrellinRunningProcessesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The callback holds a plain pointer to this view and reaches its child widgets, so it must
    // not run once they are gone.
    _poller.start(pollPeriod, [this] { refresh(); });
}

void BrellinRunningProcessesView::hideEvent(QHideEvent* event) {
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinRunningProcessesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), KitColors::controlBackground());
}

}  // namespace brellin::ui
