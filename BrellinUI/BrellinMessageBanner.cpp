/*
 * Copies a few entries of a message centre into _lines and paints them as a strip. refresh() is
 * the one place that fills that copy: the constructor calls it once and the subscription calls it
 * after that, while sizing, painting and clicks only read the result. lineRect() and sizeHint()
 * build on the same padding, spacing and line height, so a change to one needs the matching change
 * in the other. A click is a left press noted in _pressed, then a left release inside the strip.
 */
#include "BrellinUI/BrellinMessageBanner.h"

#include "BrellinSynth/Messaging/BrellinMessageCenter.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/IconRegistry.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/MessageRules.h"
#include "BrellinUI/MessageTierColor.h"

#include <QFontMetrics>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace brellin::ui {

namespace {

constexpr int capsuleWidth = 3;
constexpr int capsuleHeight = 11;
constexpr int gap = 6;

QColor strip() {
    QColor color = KitColors::secondary();
    color.setAlphaF(0.05f);
    return color;
}

/// One line of text: line breaks read as spaces.
QString oneLine(const std::string& text) {
    // Each break character is swapped for one space, so a "\r\n" pair leaves two spaces.
    QString line = QString::fromStdString(text);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return line;
}

}  // namespace

// Defined here because the header only declares it; for that reason the destructor, which destroys
// the vector of lines, is also defined in this file.
struct BrellinMessageBanner::Line {
    BrellinMessageTier tier;
    QString text;
};

BrellinMessageBanner::BrellinMessageBanner(BrellinMessageCenter& center, int lineCount,
                                           std::function<void()> onOpenFull, QWidget* parent)
    : QWidget(parent), _center(center), _lineCount(std::max(lineCount, 0)), _onOpenFull(std::move(onOpenFull)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without a callback the lines show disabled: nothing would happen.
    setEnabled(static_cast<bool>(_onOpenFull));
    // The first fill is made directly, so the strip has its lines and its size before any change
    // is reported.
    refresh(_center.messages());
    _subscriptions.hold(_center.subscribeMessages([this](const std::vector<BrellinMessage>& messages) {
        refresh(messages);
    }));
}

BrellinMessageBanner::BrellinMessageBanner(int lineCount, std::function<void()> onOpenFull, QWidget* parent)
    : BrellinMessageBanner(BrellinMessageCenter::shared(), lineCount, std::move(onOpenFull), parent) {}

BrellinMessageBanner::~BrellinMessageBanner() = default;

void BrellinMessageBanner::refresh(const std::vector<BrellinMessage>& messages) {
    // The window is a start and a count into `messages`; first + count must not exceed its size,
    // as the loop indexes without a check.
    const MessageWindow shown = bannerWindow(messages.size(), _lineCount);
    const std::size_t before = _lines.size();
    _lines.clear();
    for (std::size_t i = shown.first; i < shown.first + shown.count; ++i)
        _lines.push_back({messages[i].tier, oneLine(messages[i].text)});
    setCursor(_lines.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The height depends only on the number of lines, so the layout is asked again only when that
    // number changes; new texts alone need just a repaint.
    if (_lines.size() != before) updateGeometry();
    update();
}

QStringList BrellinMessageBanner::lineTexts() const {
    QStringList texts;
    for (const Line& line : _lines) texts << line.text;
    return texts;
}

int BrellinMessageBanner::lineHeight() const {
    return std::max(QFontMetrics(houseFont(TextStyle::caption)).height(), capsuleHeight);
}

QRect BrellinMessageBanner::lineRect(int index) const {
    return QRect(padding, padding + index * (lineHeight() + lineSpacing), width() - 2 * padding, lineHeight());
}

QSize BrellinMessageBanner::sizeHint() const {
    // The placeholder takes the room of one line, so an empty strip is as high as a strip with one
    // message. Three lines of height 15 give 12 + 45 + 6 = 63.
    const int lines = std::max<int>(1, static_cast<int>(_lines.size()));
    return QSize(240, 2 * padding + lines * lineHeight() + (lines - 1) * lineSpacing);
}

QSize BrellinMessageBanner::minimumSizeHint() const { return QSize(60, sizeHint().height()); }

void BrellinMessageBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(strip());
    painter.drawRoundedRect(QRectF(rect()), 4.0, 4.0);

    const QFont caption = houseFont(TextStyle::caption);
    const QFontMetrics metrics(caption);
    painter.setFont(caption);
    if (_lines.empty()) {
        const QRect row = lineRect(0);
        const int icon = metrics.height() - 2;
        IconRegistry::icon("tray", KitColors::secondary())
            .paint(&painter, QRect(row.left(), row.center().y() - icon / 2, icon, icon));
        painter.setPen(KitColors::secondary());
        painter.drawText(QRect(row.left() + icon + gap, row.top(), row.width() - icon - gap, row.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("No messages"));
        // Returning here, before the opacity is lowered, keeps the placeholder at full strength
        // even in a disabled strip.
        return;
    }
    // A disabled strip draws its lines dimmed, as a disabled button does.
    if (!isEnabled()) painter.setOpacity(0.5);
    for (std::size_t i = 0; i < _lines.size(); ++i) {
        const QRect row = lineRect(static_cast<int>(i));
        // On the first baseline: the capsule stands on the text's baseline.
        const int baseline = row.top() + (row.height() - metrics.height()) / 2 + metrics.ascent();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tierColor(_lines[i].tier));
        painter.drawRoundedRect(QRectF(row.left(), baseline - capsuleHeight, capsuleWidth, capsuleHeight), 1.5, 1.5);
        const int textLeft = row.left() + capsuleWidth + gap;
        painter.setPen(KitColors::primaryText());
        // Drawing at a point puts the baseline there, not the top. QRect::right() is left + width
        // - 1, hence the + 1 in the width left for the text.
        painter.drawText(QPoint(textLeft, baseline),
                         metrics.elidedText(_lines[i].text, Qt::ElideRight, row.right() - textLeft + 1));
    }
}

void BrellinMessageBanner::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held overwrites the flag with false and so
    // cancels the click.
    _pressed = !_lines.empty() && event->button() == Qt::LeftButton;
    event->accept();
}

void BrellinMessageBanner::mouseReleaseEvent(QMouseEvent* event) {
    const bool clicked = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the callback runs, so the press is already over whatever the callback does.
    // The lines are checked again below because they may have gone between press and release.
    _pressed = false;
    event->accept();
    // The placeholder takes no clicks; a disabled strip gets none.
    if (clicked && !_lines.empty() && _onOpenFull) _onOpenFull();
}

}  // namespace brellin::ui
