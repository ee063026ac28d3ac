/*
 * Shows where an event list stands and lets the user steer it. While the panel is visible a timer
 * calls refresh, which copies the list's state into members, and showState then writes those
 * members to the rows, the amp control and the buttons. Back, Skip, Apply, Reset and the two stop
 * buttons act on the list and refresh at once, while Next and the amp control leave it to the next
 * poll. A latch, _hasBeenStopped, remembers a stop until Reset and decides which of the stop and
 * reset buttons are enabled.
 */
#include "BrellinUI/BrellinEventListView.h"

#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/PerformanceControls.h"
#include "BrellinUI/PerformanceRules.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

namespace brellin::ui {

namespace {

constexpr std::chrono::milliseconds pollPeriod{100};

QPushButton* makeButton(const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setFont(houseFont(TextStyle::caption));
    return button;
}

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

/// "Now" or "Next", the event's "#n" (or "—"), and its description in at
/// most two lines, the second cut short with an ellipsis when it runs on;
/// all three on the first line's baseline.
class BrellinEventListView::EventRow final : public QWidget {
public:
    static constexpr int labelWidth = 36;
    static constexpr int indexWidth = 32;
    static constexpr int spacing = 8;
    // The left edge of the description: 36 + 8 + 32 + 8 = 84.
    static constexpr int descriptionLeft = labelWidth + spacing + indexWidth + spacing;

    // The baseline is the larger ascent of the two fonts, so neither is cut off at the top:
    // ascents of 10 and 9 put all the texts at 10. The descent is chosen the same way for the
    // bottom.
    EventRow(QString label, QWidget* parent)
        : QWidget(parent),
          _label(std::move(label)),
          _baseline(std::max(QFontMetrics(monoFont()).ascent(), QFontMetrics(captionFont()).ascent())),
          _descent(std::max(QFontMetrics(monoFont()).descent(), QFontMetrics(captionFont()).descent())),
          _lineSpacing(QFontMetrics(captionFont()).lineSpacing()) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void setContent(const QString& index, const QString& description) {
        // Polls bring the same texts again and again; returning here spares the layout and a
        // repaint.
        if (index == _index && description == _description) return;
        _index = index;
        _description = description;
        // Forgets the broken lines. With the width unchanged, the old description's lines would
        // otherwise be drawn again.
        _linesWidth = -1;
        // The new text may need a line more or less, so the layout has to ask for the height
        // again.
        updateGeometry();
        update();
    }
    const QString& indexText() const { return _index; }
    const QString& description() const { return _description; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // At least one line is counted, so the row keeps its height without a description. With
        // baseline 10, descent 3 and line spacing 14, one line gives 13 and two give 10 + 14 + 3 =
        // 27.
        const int lines = std::max<int>(1, static_cast<int>(descriptionLines(width).size()));
        return _baseline + (lines - 1) * _lineSpacing + _descent;
    }
    QSize sizeHint() const override { return QSize(240, heightForWidth(240)); }
    // Leaves the description 40 pixels, 124 in all.
    QSize minimumSizeHint() const override { return QSize(descriptionLeft + 40, heightForWidth(descriptionLeft + 40)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(monoFont());
        painter.setPen(KitColors::secondary());
        painter.drawText(QPointF(0, _baseline), _label);
        painter.setPen(KitColors::primaryText());
        painter.drawText(QPointF(labelWidth + spacing, _baseline), _index);
        painter.setFont(captionFont());
        int y = _baseline;
        // Uses the same breaking as heightForWidth, so the lines drawn are those the height was
        // counted for.
        for (const QString& line : descriptionLines(width())) {
            painter.drawText(QPointF(descriptionLeft, y), line);
            y += _lineSpacing;
        }
    }

private:
    static QFont monoFont() { return houseFont(TextStyle::caption, true); }
    static QFont captionFont() { return houseFont(TextStyle::caption); }

    /// The description broken at word boundaries (anywhere for a word wider
    /// than the column), at most two lines; kept for the last width asked.
    const QStringList& descriptionLines(int width) const {
        // Only one width is remembered. The result refers to the cache itself, so a call with
        // another width, or one after setContent, replaces what an earlier caller was given.
        if (width != _linesWidth) {
            _lines = breakDescription(width);
            _linesWidth = width;
        }
        return _lines;
    }

    QStringList breakDescription(int width) const {
        const QString text = drawableEventText(_description);
        // Never below 1, even when the row is narrower than the 84 taken by the label and index.
        const int room = std::max(1, width - descriptionLeft);
        QTextLayout layout(text, captionFont());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        // Runs at most twice. For a text that would fill five lines, the first pass keeps line one
        // and the second takes everything from line two on, elides it to the room and stops.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The break is found here, so the width must be set before the line's length is read
            // or the next line is made.
            line.setLineWidth(room);
            if (lines.size() == 1) {
                // The second line takes the rest, cut short when it runs on.
                lines.append(QFontMetrics(captionFont()).elidedText(text.mid(line.textStart()), Qt::ElideRight, room));
                break;
            }
            // Trims the space left at the break.
            lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    }

    QString _label;
    // The fonts' measures, taken once: a paint only places lines by them.
    int _baseline;
    int _descent;
    int _lineSpacing;
    QString _index;
    QString _description;
    mutable QStringList _lines;
    // No row is -1 wide, so the first question after construction or setContent always breaks the
    // text anew.
    mutable int _linesWidth = -1;
};

// Builds the column from top to bottom, connects the controls and shows a first state from the
// members. The list must not be null: its id and event count are read here.
BrellinEventListView::BrellinEventListView(std::shared_ptr<BrellinEventList> list, QWidget* parent)
    : QWidget(parent), _list(std::move(list)) {
    setMinimumWidth(320);
    // The paint fills the whole rect: no background under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    _header = new PanelHeader(fromStd(_list->id()), this);
    _header->setTrailing(fromStd(eventCountText(_list->eventCount())));
    column->addWidget(_header);
    // Marks a divider at this point of the column; paintEvent draws it over the background.
    _rules.add(*column);

    auto* rows = new QVBoxLayout();
    rows->setSpacing(6);
    _now = new EventRow(QStringLiteral("Now"), this);
    _upNext = new EventRow(QStringLiteral("Next"), this);
    rows->addWidget(_now);
    rows->addWidget(_upNext);
    column->addLayout(rows);
    _rules.add(*column);

    _ampRow = new AmpRow(eventListMaxAmpDb, this);
    // A move of the control goes to the list at once. The next refresh reads the amp back, so the
    // list has the last word.
    _ampRow->onChange([this](double amp) {
        _amp = amp;
        _list->setAmp(amp);
    });
    column->addWidget(_ampRow);
    _rules.add(*column);

    auto* transport = new QHBoxLayout();
    transport->setSpacing(8);
    _next = makeButton(QStringLiteral("Next"), this);
    _back = makeButton(QStringLiteral("Back"), this);
    _skip = makeButton(QStringLiteral("Skip"), this);
    transport->addWidget(_next);
    transport->addStretch(1);
    transport->addWidget(_back);
    transport->addWidget(_skip);
    column->addLayout(transport);

    auto* setNext = new QHBoxLayout();
    setNext->setSpacing(8);
    setNext->addWidget(houseLabel(QStringLiteral("Set Next"), TextStyle::caption, true, KitColors::secondary(), this));
    _setNextField = new QLineEdit(this);
    _setNextField->setPlaceholderText(QStringLiteral("index"));
    _setNextField->setFont(houseFont(TextStyle::caption, true));
    _setNextField->setMaximumWidth(80);
    _apply = makeButton(QStringLiteral("Apply"), this);
    setNext->addWidget(_setNextField);
    setNext->addWidget(_apply);
    setNext->addStretch(1);
    column->addLayout(setNext);

    auto* stops = new QHBoxLayout();
    stops->setSpacing(8);
    _reset = makeButton(QStringLiteral("Reset"), this);
    _releaseAll = makeButton(QStringLiteral("Release All"), this);
    _killAll = makeButton(QStringLiteral("Kill All"), this);
    stops->addWidget(_reset);
    stops->addStretch(1);
    stops->addWidget(_releaseAll);
    stops->addWidget(_killAll);
    column->addLayout(stops);
    column->addStretch(1);

    // Next fires and moves on; the next poll shows what it did.
    connect(_next, &QPushButton::clicked, this, [this] { _list->next(); });
    connect(_back, &QPushButton::clicked, this, [this] { back(); });
    connect(_skip, &QPushButton::clicked, this, [this] { skip(); });
    // Checks the text at each edit, so Apply is enabled only while the field holds an index the
    // parser accepts.
    connect(_setNextField, &QLineEdit::textChanged, this, [this] { showApplyState(); });
    connect(_setNextField, &QLineEdit::returnPressed, this, [this] { apply(); });
    connect(_apply, &QPushButton::clicked, this, [this] { apply(); });
    // The latch is cleared before the refresh, which would set it again if the list still had a
    // current event without running.
    connect(_reset, &QPushButton::clicked, this, [this] {
        _list->reset();
        _hasBeenStopped = false;
        refresh();
    });
    connect(_releaseAll, &QPushButton::clicked, this, [this] { stopWith(&BrellinEventList::releaseAll); });
    connect(_killAll, &QPushButton::clicked, this, [this] { stopWith(&BrellinEventList::killAll); });
    // Fills the rows and sets the buttons before the first poll has read the list.
    showState();
}

BrellinEventListView::~BrellinEventListView() = default;

std::unique_ptr<BrellinWindow> BrellinEventListView::presentInWindow(std::shared_ptr<BrellinEventList> list,
                                                                     std::string title, int width, int height) {
    auto window = std::make_unique<BrellinWindow>(std::move(title), width, height);
    // The factory holds a share of the list and copies it into the view it makes.
    window->open([list = std::move(list)] { return new BrellinEventListView(list); });
    return window;
}

void BrellinEventListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _poller.start(pollPeriod, [this] { refresh(); });
}

void BrellinEventListView::hideEvent(QHideEvent* event) {
    // A hidden panel reads nothing; what it shows stays as last read until the poller runs again.
    _poller.stop();
    QWidget::hideEvent(event);
}

void BrellinEventListView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill must come first: it covers the whole rect and would wipe out the dividers.
    painter.fillRect(rect(), KitColors::controlBackground());
    _rules.paint(painter);
}

std::vector<QRect> BrellinEventListView::dividerRects() const { return _rules.rects(); }

// Copies the list's state, then shows it. A list that is not running latches as stopped only if it
// has a current event, so one that has yet to start leaves Reset disabled.
void BrellinEventListView::refresh() {
    _isRunning = _list->isRunning();
    _currentEvent = _list->currentEvent();
    _nextEvent = _list->nextEvent();
    _playIndex = _list->index();
    _amp = _list->amp();
    // A stop the panel did not make (a kill from elsewhere) latches too;
    // only Reset clears it.
    if (!_isRunning && _currentEvent) _hasBeenStopped = true;
    showState();
}

// Writes the members to the widgets. The list is asked only for the event descriptions and,
// through showApplyState, for the event count.
void BrellinEventListView::showState() {
    QColor dot = _isRunning ? KitColors::green() : KitColors::secondary();
    if (!_isRunning) dot.setAlphaF(0.4f);
    _header->setDotColor(dot);
    _now->setContent(fromStd(eventIndexText(_currentEvent)), fromStd(eventDescription(*_list, _currentEvent)));
    _upNext->setContent(fromStd(eventIndexText(_nextEvent)), fromStd(eventDescription(*_list, _nextEvent)));
    _ampRow->showAmp(_amp);
    _next->setEnabled(_nextEvent.has_value());
    // Mirrors the check in back: index 0 has nothing before it.
    _back->setEnabled(_playIndex >= 1);
    _skip->setEnabled(_nextEvent.has_value());
    _reset->setEnabled(_hasBeenStopped);
    // Both stops go dark once the latch is set, even if the list still reports that it is running.
    _releaseAll->setEnabled(_isRunning && !_hasBeenStopped);
    _killAll->setEnabled(_isRunning && !_hasBeenStopped);
    showApplyState();
}

void BrellinEventListView::showApplyState() {
    // Counts the events anew at each check, so the range follows the list and not an earlier
    // reading.
    _apply->setEnabled(parseSetNextIndex(_setNextField->text().toStdString(), _list->eventCount()).has_value());
}

void BrellinEventListView::back() {
    // The list's own index, not the copy: it may have moved since the poll.
    const std::int64_t index = _list->index();
    // The button's state may be up to one poll old, so the limit is tested again here.
    if (index <= 0) return;
    _list->setIndex(index - 1);
    refresh();
}

void BrellinEventListView::skip() {
    const std::int64_t index = _list->index();
    // Skip may go one past the last event: with 5 events it moves from 4 to 5, and at 5 it does
    // nothing.
    if (index >= _list->eventCount()) return;
    _list->setIndex(index + 1);
    refresh();
}

void BrellinEventListView::apply() {
    // Parsed again because Return in the field gets here even while the Apply button is disabled.
    const auto index = parseSetNextIndex(_setNextField->text().toStdString(), _list->eventCount());
    if (!index) return;
    _list->setIndex(*index);
    // Clearing the field fires textChanged, which runs the check on the now empty text.
    _setNextField->clear();
    refresh();
}

// Runs one of the list's two stop operations, passed as a member pointer. The shared pointer is
// dereferenced first because it has no ->* operator. The latch is set whatever the list reports
// afterwards, so the refresh disables both stop buttons and enables Reset straight away.
void BrellinEventListView::stopWith(void (BrellinEventList::*stop)()) {
    ((*_list).*stop)();
    _hasBeenStopped = true;
    refresh();
}

QColor BrellinEventListView::dotColor() const { return _header->dotColor(); }
QString BrellinEventListView::titleText() const { return _header->title(); }
QString BrellinEventListView::countText() const { return _header->trailing(); }
QString BrellinEventListView::nowIndexText() const { return _now->indexText(); }
QString BrellinEventListView::nowDescription() const { return _now->description(); }
QString BrellinEventListView::nextIndexText() const { return _upNext->indexText(); }
QString BrellinEventListView::nextDescription() const { return _upNext->description(); }
QWidget* BrellinEventListView::nowRow() const { return _now; }
QWidget* BrellinEventListView::nextRow() const { return _upNext; }
QSlider* BrellinEventListView::ampSlider() const { return _ampRow->slider(); }
QString BrellinEventListView::ampText() const { return _ampRow->labelText(); }

}  // namespace brellin::ui
