/*
 * Puts an event list's transport panel above a scrolling column with a panel for each active
 * process. While the screen is shown a timer calls refresh, which hands the list's active
 * processes to the column; when the column reports a change, the hints and the scroll area trade
 * places. The transport shares the list but is not updated from here. The engine is not kept: it
 * goes straight to the column.
 */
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
#include <QPolygonF>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

// Serves the process column alone; the transport panel polls for itself.
constexpr std::chrono::milliseconds pollPeriod{100};

/// The column's scroll bar: Fusion's geometry and behaviour, drawn flat
/// (groove, handle and the two arrows) in the kit's colours. Fusion's own
/// gradients cost more than the rest of the screen together at this height.
class ScrollIndicator final : public QScrollBar {
public:
    explicit ScrollIndicator(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        // The handle's place comes from the style, which also decides where the mouse grabs it, so
        // the drawn handle and the live one agree.
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KitColors::separator(), 1.0));
        painter.setBrush(KitColors::window());
        // The half-pixel inset puts a 1-wide outline on whole pixels: in a bar 16 wide it is
        // centred on 0.5 and 15.5 and fills the first and last pixel columns.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setBrush(isSliderDown() ? KitColors::secondary() : KitColors::controlBackground().lighter(130));
        painter.drawRoundedRect(QRectF(handle).adjusted(2, 0, -2, 0), 2, 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? KitColors::primaryText() : KitColors::tertiary());
        const double middle = width() / 2.0;
        // The arrows sit at fixed distances from the ends. In a bar 16 wide and 200 high the upper
        // one has its base at y 9 from x 5 to 11 and its tip at (8, 5); the lower one has its base
        // at y 190 and its tip at y 194.
        painter.drawPolygon(QPolygonF({{middle - 3, 9.0}, {middle + 3, 9.0}, {middle, 5.0}}));
        painter.drawPolygon(QPolygonF({{middle - 3, height() - 10.0}, {middle + 3, height() - 10.0}, {middle, height() - 6.0}}));
    }
};

}  // namespace

BrellinEventListPerformanceView::BrellinEventListPerformanceView(std::shared_ptr<BrellinEventList> list,
                                                                 std::shared_ptr<SynthesisEngine> engine,
                                                                 QWidget* parent)
    : QWidget(parent), _list(std::move(list)) {
    setMinimumSize(360, 320);
    // The paint fills the whole rect: no window background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    hints->addWidget(houseLabel(QStringLiteral("No processes running"), TextStyle::caption, false,
                                    KitColors::secondary(), _hints));
    hints->addWidget(houseLabel(QStringLiteral("Press Next to fire the queued event."), TextStyle::caption2, false,
                                    KitColors::secondary(), _hints));
    hints->addStretch(1);
    // The hints and the scroll area have the same stretch and are never both visible. A hidden
    // widget takes no room in the layout, so whichever is shown gets all the height below the
    // divider.
    stack->addWidget(_hints, 1);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setVerticalScrollBar(new ScrollIndicator(_scroll));
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    _column = new ProcessPanelColumn(std::move(engine));
    _scroll->setWidget(_column);
    // The column fills the viewport and paints the panel's colour itself.
    _scroll->viewport()->setAutoFillBackground(false);
    // Starts hidden to match a column without panels; refresh shows it once the column has some.
    _scroll->hide();
    stack->addWidget(_scroll, 1);
}

BrellinEventListPerformanceView::~BrellinEventListPerformanceView() = default;

std::unique_ptr<BrellinWindow> BrellinEventListPerformanceView::presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                                                std::shared_ptr<SynthesisEngine> engine,
                                                                                std::optional<std::string> title,
                                                                                int width, int height) {
    // The title must be settled before the next statement moves the list away. The id is read even
    // when a title is given, so the list must not be null.
    auto window = std::make_unique<BrellinWindow>(title.value_or(list->id()), width, height);
    // The factory holds its own shares of the list and the engine and copies them into the view it
    // makes.
    window->open([list = std::move(list), engine = std::move(engine)] {
        return new BrellinEventListPerformanceView(list, engine);
    });
    return window;
}

void BrellinEventListPerformanceView::refresh() {
    // A false result leaves the visibility as it was, so a poll without news causes no new layout.
    if (!_column->showProcesses(activeProcesses(*_list))) return;
    const bool empty = _column->count() == 0;
    _hints->setVisible(empty);
    _scroll->setVisible(!empty);
}

void BrellinEventListPerformanceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Polling runs only between show and hide; the first show starts it, not the constructor.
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
