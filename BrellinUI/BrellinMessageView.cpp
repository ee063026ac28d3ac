/*
 * Shows a message centre's log as a filtered, scrolling list whose text can be selected. Every
 * change goes through refresh(): it hands the counts to the chips, picks the messages whose tier
 * is on in _shown, and passes them to List::sync(), which keeps matching rows and makes the rest.
 * List lays out and paints its own rows and sets its own size, while ListArea tells it the width
 * to wrap to. When the last shown message changes after the view has appeared, follow() animates
 * the scroll bar down to it. The constructor builds all the children before its first refresh(),
 * which uses them.
 */
#include "BrellinUI/BrellinMessageView.h"

#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/BrellinWindow.h"
#include "BrellinUI/Foundation/Divider.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/MessageRules.h"
#include "BrellinUI/MessageTierColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStaticText>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int rowPadding = 4;     // left and right of a row
constexpr int listPadding = 4;    // above the first row and below the last
constexpr int rowSpacing = 4;
constexpr int timeWidth = 80;
constexpr int columnSpacing = 8;
constexpr int capsuleWidth = 3;
constexpr int capsuleHeight = 14;
constexpr int stackSpacing = 2;
// Works out to 4 + 80 + 8 = 92, which puts stackLeft at 92 + 3 + 8 = 103. Painting, wrapping and
// hit testing all use these two values, so they stay in step.
constexpr int capsuleLeft = rowPadding + timeWidth + columnSpacing;
constexpr int stackLeft = capsuleLeft + capsuleWidth + columnSpacing;

// The value indexes the chips, the shown flags and the three tier counts, so the enumerators must
// stay within 0 to 2.
std::size_t tierIndex(BrellinMessageTier tier) { return static_cast<std::size_t>(tier); }

QColor withAlpha(QColor color, float alpha) {
    color.setAlphaF(alpha);
    return color;
}

/// The text as the layout shows it: a line break in the message breaks the
/// line on screen too.
QString displayText(const std::string& text) {
    // QTextLayout breaks a line at LineSeparator, not at '\n'. One character replaces one
    // character, so positions in the shown text match those in the message, and code that hands
    // text out again turns the separators back.
    QString shown = QString::fromStdString(text);
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

}  // namespace

// ---- Filter chip ----------------------------------------------------------------

class BrellinMessageView::Chip final : public QAbstractButton {
public:
    // A chip holds no filter state of its own: a click only emits clicked(), the view flips its
    // flag, and set() brings the result back. TabFocus means a click on a chip does not take the
    // keyboard focus from the list.
    Chip(BrellinMessageTier tier, QWidget* parent) : QAbstractButton(parent), _tier(tier) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void set(int count, bool shown) {
        if (count == _count && shown == _shown) return;
        // True when the number of digits changes in either direction: 9 to 10 asks for a new
        // layout, 10 to 99 only for a repaint.
        const bool wider = std::to_string(count).size() != std::to_string(_count).size();
        _count = count;
        _shown = shown;
        if (wider) updateGeometry();
        update();
    }
    int count() const { return _count; }

    QSize sizeHint() const override {
        const QFontMetrics label(houseFont(TextStyle::caption, true));
        const QFontMetrics digits(houseFont(TextStyle::caption2, true));
        // From left to right: margin 6, dot 8, gap 4, label, gap 4, digits, margin 6. paintEvent()
        // repeats these numbers, so change both together. The label is read up to its terminating
        // null, which tierLabel() must therefore provide.
        const int width = 6 + 8 + 4 + label.horizontalAdvance(QString::fromUtf8(tierLabel(_tier).data())) + 4 +
                          digits.horizontalAdvance(QString::number(_count)) + 6;
        return QSize(width, 3 + std::max(label.height(), 8) + 3);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(_shown ? 1.0 : 0.55);
        const QColor tier = tierColor(_tier);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_shown ? withAlpha(tier, 0.15f) : withAlpha(KitColors::secondary(), 0.08f));
        painter.drawRoundedRect(QRectF(rect()), 4.0, 4.0);

        const QFont labelFont = houseFont(TextStyle::caption, true);
        const QFont digitsFont = houseFont(TextStyle::caption2, true);
        const QFontMetrics label(labelFont);
        const double middle = height() / 2.0;
        painter.setBrush(_shown ? tier : withAlpha(tier, 0.35f));
        painter.drawEllipse(QRectF(6.0, middle - 4.0, 8.0, 8.0));
        // The label starts at 18, just after the dot and its gap, as sizeHint() reckons.
        int x = 6 + 8 + 4;
        const QString text = QString::fromUtf8(tierLabel(_tier).data());
        painter.setFont(labelFont);
        painter.setPen(KitColors::primaryText());
        painter.drawText(QRect(x, 0, label.horizontalAdvance(text), height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        x += label.horizontalAdvance(text) + 4;
        painter.setFont(digitsFont);
        painter.setPen(KitColors::secondary());
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, QString::number(_count));
    }

private:
    BrellinMessageTier _tier;
    int _count = 0;
    bool _shown = true;
};

// ---- The rows --------------------------------------------------------------------

class BrellinMessageView::List final : public QWidget {
public:
    // One message, copied and laid out, so that painting needs nothing from the centre. The
    // unique_ptr makes a row movable but not copyable. `top` is in the list's coordinates and the
    // offsets further down are relative to it, so moving a row changes only `top`.
    struct Row {
        platform::Uuid id;
        BrellinMessageTier tier = BrellinMessageTier::info;
        QString time;
        QString source;
        QString text;
        QStaticText timeText;
        QStaticText sourceText;
        std::unique_ptr<QTextLayout> layout;
        int top = 0;
        int height = 0;
        // Within the row, from its top: where each part starts.
        double timeTop = 0;
        double stackTop = 0;
        double textTop = 0;
        double capsuleTop = 0;
    };

    explicit List(QWidget* parent)
        : QWidget(parent), _timeFont(houseFont(TextStyle::caption, true)),
          _sourceFont(houseFont(TextStyle::caption2, true)), _textFont(houseFont(TextStyle::callout)),
          _time(_timeFont), _source(_sourceFont), _text(_textFont) {
        // Focus on click lets the copy and select-all keys reach the list after text has been
        // clicked. Tracking delivers moves with no button held, which the change of cursor shape
        // needs.
        setFocusPolicy(Qt::ClickFocus);
        setMouseTracking(true);
    }

    const std::deque<Row>& rows() const { return _rows; }

    /// Brings the rows in line with `shown`: rows of messages that have gone
    /// drop from the front, new messages add rows at the end; only when the
    /// two disagree in between (a filter changed) are the rows made again.
    void sync(const std::vector<const BrellinMessage*>& shown) {
        // Rows A B C against shown B C D: A is dropped, B and C match, D is added. Rows A C
        // against A B C match only at A, so C is removed and B and C are made. Rows are matched by
        // id alone, so a kept row is not rebuilt even if its message's text differs.
        if (shown.empty()) {
            _rows.clear();
        } else {
            while (!_rows.empty() && _rows.front().id != shown.front()->id) _rows.pop_front();
        }
        std::size_t common = 0;
        while (common < _rows.size() && common < shown.size() && _rows[common].id == shown[common]->id) ++common;
        _rows.erase(_rows.begin() + static_cast<std::ptrdiff_t>(common), _rows.end());
        for (std::size_t i = common; i < shown.size(); ++i) _rows.push_back(makeRow(*shown[i]));
        // The selection refers to its row by id, so it survives the row being made again and is
        // dropped only when the message is no longer listed.
        if (_selection && std::none_of(_rows.begin(), _rows.end(), [&](const Row& r) { return r.id == _selection->id; }))
            _selection.reset();
        placeRows();
    }

    /// Lays every row out again for a new width.
    void setListWidth(int width) {
        // Wrapping every row is the costly part, so an unchanged width does nothing. Rows made
        // while the width is still 0 are wrapped to the minimum of textWidth() and laid out
        // properly at the first real width.
        if (width == _width) return;
        _width = width;
        for (Row& row : _rows) layOut(row);
        placeRows();
    }

    int contentHeight() const {
        // An empty list keeps both paddings, 8 in all. Otherwise the height ends one padding below
        // the last row, without the spacing that follows the other rows.
        if (_rows.empty()) return 2 * listPadding;
        return _rows.back().top + _rows.back().height + listPadding;
    }

    QString selectedText() const {
        const Row* row = selectedRow();
        if (row == nullptr) return {};
        // The anchor stays where the drag began and the cursor may lie before it, so the two are
        // put in order first.
        const int from = std::min(_selection->anchor, _selection->cursor);
        const int to = std::max(_selection->anchor, _selection->cursor);
        QString text = row->text.mid(from, to - from);
        text.replace(QChar::LineSeparator, QLatin1Char('\n'));
        return text;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Only rows that touch the exposed area are painted. The binary search for the first one
        // relies on placeRows() having stacked the rows from top to bottom without overlap.
        const QRect exposed = event->rect();
        // The first row that reaches into the exposed area, by its top.
        auto row = std::upper_bound(_rows.begin(), _rows.end(), exposed.top(),
                                    [](int y, const Row& r) { return y < r.top + r.height; });
        const QColor secondary = KitColors::secondary();
        const QColor primary = KitColors::primaryText();
        for (; row != _rows.end() && row->top <= exposed.bottom(); ++row) {
            // The static texts were prepared with these same fonts in makeRow(); another font here
            // would make Qt lay them out again.
            painter.setFont(_timeFont);
            painter.setPen(secondary);
            painter.drawStaticText(QPointF(rowPadding, row->top + row->timeTop), row->timeText);
            painter.setPen(Qt::NoPen);
            painter.setBrush(tierColor(row->tier));
            painter.drawRoundedRect(QRectF(capsuleLeft, row->top + row->capsuleTop, capsuleWidth, capsuleHeight), 1.5,
                                    1.5);
            if (!row->source.isEmpty()) {
                painter.setFont(_sourceFont);
                painter.setPen(secondary);
                painter.drawStaticText(QPointF(stackLeft, row->top + row->stackTop), row->sourceText);
            }
            painter.setPen(primary);
            QList<QTextLayout::FormatRange> selections;
            // A click without a drag leaves anchor and cursor equal, which selects nothing and is
            // not drawn.
            if (_selection && _selection->id == row->id && _selection->anchor != _selection->cursor) {
                QTextLayout::FormatRange selected;
                selected.start = std::min(_selection->anchor, _selection->cursor);
                selected.length = std::abs(_selection->cursor - _selection->anchor);
                selected.format.setBackground(palette().color(QPalette::Highlight));
                selected.format.setForeground(palette().color(QPalette::HighlightedText));
                selections.push_back(selected);
            }
            row->layout->draw(&painter, QPointF(stackLeft, row->top + row->textTop), selections);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // Cleared before the button is checked, so pressing another button ends a drag in
        // progress.
        _dragging = false;
        if (event->button() != Qt::LeftButton) return;
        const Row* row = textRowAt(at);
        if (row == nullptr) {
            if (_selection) {
                _selection.reset();
                update();
            }
            return;
        }
        const int position = cursorAt(*row, at);
        // The selection starts empty at the pressed position; moving the mouse then shifts only
        // its cursor end.
        _selection = Selection{row->id, position, position};
        _dragging = true;
        update();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        setCursor(textRowAt(at) != nullptr ? Qt::IBeamCursor : Qt::ArrowCursor);
        if (!_dragging || !_selection) return;
        // The drag stays with the row it began in, not the row under the pointer. cursorAt() gives
        // 0 above that row's text and the text's end below it, so dragging past an edge selects up
        // to that edge.
        const Row* row = selectedRow();
        if (row == nullptr) return;
        const int position = cursorAt(*row, at);
        if (position == _selection->cursor) return;
        _selection->cursor = position;
        update();
    }

    void mouseReleaseEvent(QMouseEvent*) override { _dragging = false; }

    void keyPressEvent(QKeyEvent* event) override {
        // With nothing selected the key falls through to the base class, so a widget further up
        // can still handle it.
        if (event->matches(QKeySequence::Copy) && !selectedText().isEmpty()) {
            QGuiApplication::clipboard()->setText(selectedText());
            return;
        }
        // Selects the whole text of one message, not the whole log: a click in that message must
        // first have made a selection, even an empty one.
        if (event->matches(QKeySequence::SelectAll) && selectedRow() != nullptr) {
            _selection->anchor = 0;
            _selection->cursor = static_cast<int>(selectedRow()->text.size());
            update();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    // Both ends are positions in Row::text, and either may be the larger. Holding the id rather
    // than a pointer keeps the selection valid when sync() adds or removes rows.
    struct Selection {
        platform::Uuid id;
        int anchor;
        int cursor;
    };

    // What remains right of stackLeft after the margin: a width of 360 gives 360 - 103 - 4 = 253.
    // The floor of 20 keeps the wrap width positive while the list is narrow or has no width yet.
    int textWidth() const { return std::max(20, _width - stackLeft - rowPadding); }

    Row makeRow(const BrellinMessage& message) {
        Row row;
        row.id = message.id;
        row.tier = message.tier;
        row.time = QString::fromStdString(messageTimeText(message.timestamp));
        // showsSource() must be false for a message without a source, as the source is
        // dereferenced whenever it returns true.
        if (showsSource(message.source)) row.source = QString::fromStdString(*message.source);
        row.text = displayText(message.text);
        row.timeText = QStaticText(row.time);
        // By default QStaticText guesses whether a text is rich text; plain text keeps markup
        // characters as they are. The source gets the same treatment.
        row.timeText.setTextFormat(Qt::PlainText);
        row.timeText.prepare(QTransform(), _timeFont);
        if (!row.source.isEmpty()) {
            row.sourceText = QStaticText(row.source);
            row.sourceText.setTextFormat(Qt::PlainText);
            row.sourceText.prepare(QTransform(), _sourceFont);
        }
        row.layout = std::make_unique<QTextLayout>(row.text, _textFont);
        QTextOption option;
        // Breaks between words where it can and inside a word that is wider than the line, so a
        // long path or number does not run out of the row.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        row.layout->setTextOption(option);
        // Keeps the layout's data after endLayout(), which makes the repeated drawing in
        // paintEvent() cheaper.
        row.layout->setCacheEnabled(true);
        layOut(row);
        return row;
    }

    /// Wraps the text to the width and places the parts of the row on one
    /// first baseline: the time's, the source's (or the text's first line)
    /// and the capsule's foot.
    void layOut(Row& row) const {
        QTextLayout& layout = *row.layout;
        layout.beginLayout();
        double textHeight = 0.0;
        double firstTextAscent = _text.ascent();
        // Each line goes below the one before, with textHeight as the running foot. createLine()
        // returns an invalid line once the text is used up, which ends the loop.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth());
            line.setPosition(QPointF(0.0, textHeight));
            if (textHeight == 0.0) firstTextAscent = line.ascent();
            textHeight += line.height();
        }
        layout.endLayout();
        const bool source = !row.source.isEmpty();
        const double stackAscent = source ? _source.ascent() : firstTextAscent;
        // The tallest of the three parts sets the baseline and the others move down to it. With
        // ascents of 11 for the time and 10 for the source and a capsule of 14, the baseline is
        // 14: the time starts at 3, the source at 4 and the capsule at 0. A source 13 high then
        // puts the text at 4 + 13 + 2 = 19.
        const double baseline = std::max({_time.ascent(), stackAscent, static_cast<double>(capsuleHeight)});
        row.timeTop = baseline - _time.ascent();
        row.stackTop = baseline - stackAscent;
        row.textTop = row.stackTop + (source ? _source.height() + stackSpacing : 0.0);
        row.capsuleTop = baseline - capsuleHeight;
        // The text counts for at least one line of its font, so a row cannot collapse. Rounding up
        // keeps a fractional height from reaching into the next row.
        const double bottom = std::max({row.timeTop + _time.height(), row.textTop + std::max(textHeight, _text.height()),
                                        baseline});
        row.height = static_cast<int>(std::ceil(bottom));
    }

    // Must run after any change to the rows or their heights, since painting, hit testing and
    // scrolling read `top`. Rows 20 and 34 high get tops 4 and 28, and the list becomes 28 + 34 +
    // 4 = 66 high.
    void placeRows() {
        int top = listPadding;
        for (Row& row : _rows) {
            row.top = top;
            top += row.height + rowSpacing;
        }
        // The scroll area does not resize its widget, so the list sets its own size, and the
        // scroll bar's range follows from it.
        resize(_width, contentHeight());
        update();
    }

    /// The row whose text lies under `at`, if any.
    const Row* textRowAt(QPoint at) const {
        // The time and capsule columns are no text, and neither are a row's source line or the
        // gaps between rows. Space to the right of a short line does count as text.
        if (at.x() < stackLeft) return nullptr;
        for (const Row& row : _rows)
            if (at.y() >= row.top + row.textTop && at.y() < row.top + row.height) return &row;
        return nullptr;
    }

    // Looked up anew at each use: a kept pointer could dangle once sync() has changed the rows.
    const Row* selectedRow() const {
        if (!_selection) return nullptr;
        for (const Row& row : _rows)
            if (row.id == _selection->id) return &row;
        return nullptr;
    }

    /// The text position nearest `at` in `row`'s text.
    static int cursorAt(const Row& row, QPoint at) {
        const QTextLayout& layout = *row.layout;
        // Moves the point into the layout's coordinates, the same origin that paintEvent() draws
        // the text at.
        const QPointF local(at.x() - stackLeft, at.y() - row.top - row.textTop);
        if (layout.lineCount() == 0 || local.y() < 0.0) return 0;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() < line.y() + line.height()) return line.xToCursor(local.x());
        }
        return static_cast<int>(row.text.size());
    }

    // The fonts must stay declared before the metrics: members are initialised in the order of
    // declaration, and each metrics object is built from its font.
    QFont _timeFont;
    QFont _sourceFont;
    QFont _textFont;
    QFontMetricsF _time;
    QFontMetricsF _source;
    QFontMetricsF _text;
    // A deque, because old messages leave at the front while new ones arrive at the end.
    std::deque<Row> _rows;
    int _width = 0;
    std::optional<Selection> _selection;
    bool _dragging = false;
};

// ---- The scrolling area ----------------------------------------------------------

class BrellinMessageView::ListArea final : public QScrollArea {
public:
    ListArea(List* list, QWidget* parent) : QScrollArea(parent), _list(list) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Always shown: the rows' width never changes with their number.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The area must not impose a size, because the list works out its own height from its
        // wrapped rows.
        setWidgetResizable(false);
        setWidget(_list);
        viewport()->setAutoFillBackground(false);
        _list->setAutoFillBackground(false);
    }

protected:
    bool viewportEvent(QEvent* event) override {
        // The list takes the new width before the base class handles the event, so the scroll bar
        // is worked out from the rewrapped height.
        if (event->type() == QEvent::Resize) _list->setListWidth(viewport()->width());
        return QScrollArea::viewportEvent(event);
    }

private:
    List* _list;
};

// ---- The log ---------------------------------------------------------------------

BrellinMessageView::BrellinMessageView(BrellinMessageCenter& center, QWidget* parent)
    : QWidget(parent), _center(center), _count(new QLabel(this)), _clear(new QPushButton(QStringLiteral("Clear"), this)),
      _area(new QStackedWidget(this)), _placeholder(new QLabel(this)), _list(nullptr), _follow(nullptr) {
    setMinimumSize(360, 200);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Messages"), this);
    title->setFont(houseFont(TextStyle::headline));
    header->addWidget(title);
    header->addStretch(1);
    _count->setFont(houseFont(TextStyle::caption, true));
    _count->setStyleSheet(QString());
    QPalette secondary = _count->palette();
    secondary.setColor(QPalette::WindowText, KitColors::secondary());
    _count->setPalette(secondary);
    header->addWidget(_count);
    header->addWidget(_clear);
    // Nothing is removed from the view here; the rows go when the centre reports the change and
    // refresh() runs.
    connect(_clear, &QPushButton::clicked, this, [this] { _center.clear(); });
    column->addLayout(header);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    for (const BrellinMessageTier tier : allBrellinMessageTiers) {
        auto* chip = new Chip(tier, this);
        _chips[tierIndex(tier)] = chip;
        // The tier is captured by value, as the loop variable is gone by the time of a click.
        connect(chip, &QAbstractButton::clicked, this, [this, tier] { toggle(tier); });
        filters->addWidget(chip);
    }
    filters->addStretch(1);
    column->addLayout(filters);
    column->addWidget(new Divider(this));

    _placeholder->setFont(houseFont(TextStyle::caption));
    _placeholder->setPalette(secondary);
    _placeholder->setAlignment(Qt::AlignCenter);
    _list = new List(this);
    _scroll = new ListArea(_list, this);
    _area->addWidget(_placeholder);
    _area->addWidget(_scroll);
    column->addWidget(_area, 1);

    // Drives the scroll bar's value directly; follow() sets both ends just before each run.
    _follow = new QPropertyAnimation(_scroll->verticalScrollBar(), "value", this);
    _follow->setDuration(followMilliseconds);
    _follow->setEasingCurve(QEasingCurve::Linear);

    refresh(_center.messages());
    _subscriptions.hold(_center.subscribeMessages([this](const std::vector<BrellinMessage>& messages) {
        refresh(messages);
    }));
}

BrellinMessageView::BrellinMessageView(QWidget* parent) : BrellinMessageView(BrellinMessageCenter::shared(), parent) {}

BrellinMessageView::~BrellinMessageView() = default;

std::unique_ptr<BrellinWindow> BrellinMessageView::presentInWindow(BrellinMessageCenter& center, std::string title,
                                                                   int width, int height) {
    auto window = std::make_unique<BrellinWindow>(std::move(title), width, height);
    // The centre is captured by reference and so must outlive every use of this factory. The
    // caller owns the returned window.
    window->open([&center] { return new BrellinMessageView(center); });
    return window;
}

std::unique_ptr<BrellinWindow> BrellinMessageView::presentInWindow(std::string title, int width, int height) {
    return presentInWindow(BrellinMessageCenter::shared(), std::move(title), width, height);
}

void BrellinMessageView::refresh(const std::vector<BrellinMessage>& messages) {
    // Counted over all messages, not just the shown ones, so a chip that is switched off still
    // tells how many messages it hides.
    const std::array<int, 3> counts = tierCounts(messages);
    for (const BrellinMessageTier tier : allBrellinMessageTiers)
        _chips[tierIndex(tier)]->set(counts[tierIndex(tier)], _shown[tierIndex(tier)]);
    _count->setText(QString::number(messages.size()));
    _clear->setEnabled(!messages.empty());

    // These pointers are good only during this call; sync() copies what a row needs and keeps none
    // of them.
    std::vector<const BrellinMessage*> shown;
    shown.reserve(messages.size());
    for (const BrellinMessage& message : messages)
        if (_shown[tierIndex(message.tier)]) shown.push_back(&message);
    _list->sync(shown);
    if (shown.empty()) {
        // The argument tells a log with no messages from one whose messages are all filtered out.
        _placeholder->setText(QString::fromUtf8(emptyLogText(messages.empty()).data()));
        _area->setCurrentWidget(_placeholder);
    } else {
        _area->setCurrentWidget(_scroll);
    }

    // Tracks the last message shown, not the last received: one of a hidden tier does not scroll,
    // nor does the loss of old rows at the front. Switching a filter does scroll if it changes
    // which message comes last.
    std::optional<platform::Uuid> last;
    if (!shown.empty()) last = shown.back()->id;
    const bool changed = last != _last;
    // Noted even before the view has appeared, so that messages from that time do not set off a
    // scroll later.
    _last = last;
    // Nothing scrolls when the list first appears, nor when it becomes empty.
    if (changed && _appeared && last) follow();
}

void BrellinMessageView::toggle(BrellinMessageTier tier) {
    bool& shown = _shown[tierIndex(tier)];
    shown = !shown;
    refresh(_center.messages());
}

// Needs at least one row, since it reads the last one; refresh() calls it only when something is
// shown. It must also come after sync(), which gives the rows their places and the list its
// height.
void BrellinMessageView::follow() {
    QScrollBar* bar = _scroll->verticalScrollBar();
    const auto& rows = _list->rows();
    // A last row ending at 500 in a viewport 200 high gives a target of 300, which leaves the 4
    // pixels of list padding below the edge. If the rows fit without scrolling, the clamp holds
    // the target inside the bar's range.
    const int bottom = rows.back().top + rows.back().height;
    // The newest row's foot on the bottom edge of what shows.
    const int target = std::clamp(bottom - _scroll->viewport()->height(), bar->minimum(), bar->maximum());
    // A scroll still running is stopped and the new one starts from the present position, so
    // messages in quick succession do not make the list jump back.
    _follow->stop();
    _follow->setStartValue(bar->value());
    _follow->setEndValue(target);
    _follow->start();
}

void BrellinMessageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _appeared = true;
}

void BrellinMessageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The list and its viewport do not fill their own backgrounds, so this colour shows behind the
    // rows too.
    painter.fillRect(rect(), KitColors::controlBackground());
}

int BrellinMessageView::rowCount() const { return static_cast<int>(_list->rows().size()); }

BrellinMessageView::RowText BrellinMessageView::row(int index) const {
    // An index out of range throws std::out_of_range; a negative one becomes a huge unsigned value
    // and throws as well.
    const List::Row& row = _list->rows().at(static_cast<std::size_t>(index));
    QString text = row.text;
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return {row.time, row.source, text, row.tier};
}

QRect BrellinMessageView::rowRect(int index) const {
    const List::Row& row = _list->rows().at(static_cast<std::size_t>(index));
    // In the list's coordinates, which do not change with scrolling, not in those of this view.
    return QRect(0, row.top, _list->width(), row.height);
}

QString BrellinMessageView::placeholderText() const {
    // Empty while the rows are showing, even though the label still holds its earlier text.
    return _area->currentWidget() == _placeholder ? _placeholder->text() : QString();
}

QString BrellinMessageView::countText() const { return _count->text(); }

bool BrellinMessageView::isTierShown(BrellinMessageTier tier) const { return _shown[tierIndex(tier)]; }

QAbstractButton* BrellinMessageView::chip(BrellinMessageTier tier) const { return _chips[tierIndex(tier)]; }

int BrellinMessageView::chipCount(BrellinMessageTier tier) const { return _chips[tierIndex(tier)]->count(); }

QScrollArea* BrellinMessageView::scrollArea() const { return _scroll; }

QScrollBar* BrellinMessageView::scrollBar() const { return _scroll->verticalScrollBar(); }

QString BrellinMessageView::selectedText() const { return _list->selectedText(); }

}  // namespace brellin::ui
