/*
 * Turns a pedal's mapping rows into rectangles once per width, then paints them and answers
 * tooltips from those same rectangles. The constructor converts the badge texts and settles one
 * line height for the rows; layOut() places labels and badges and runs again on each resize.
 * Painting, labelRect(), badgeRect(), shownLabel() and the tooltip lookup read what layOut()
 * stored, so they agree on where things are. Rows and lines are parallel vectors, joined by index.
 */
#include "BrellinFuzzmoorUI/Mapping/PedalMappingStrip.h"

#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace fuzzmoor::ui {

namespace {

QColor white(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }

// The pixel size replaces the house style's own size; the rest of the house font stays.
QFont labelFont() {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption2);
    font.setPixelSize(10);
    return font;
}

}  // namespace

// What layOut() works out and the other methods read. The label font must be declared before
// labelMetrics, which is initialised from it.
struct PedalMappingStrip::Layout {
    QFont label = labelFont();
    QFontMetricsF labelMetrics{label};
    int lineHeight = 0;
    struct Line {
        QRect label;
        QString shownLabel;
        // True when shownLabel is shortened; only then does the label get a tooltip.
        bool cut = false;
        std::vector<QRect> badges;
        std::vector<QString> badgeTexts;
    };
    std::vector<Line> lines;
    // The rows never change: drawn again only at a new width.
    brellin::ui::PaintCache cache;
};

PedalMappingStrip::PedalMappingStrip(std::vector<PedalMappingRow> rows, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows)), _layout(std::make_unique<Layout>()) {
    // The taller of label and badge decides the line height, so neither is clipped and rows are
    // evenly spaced.
    _layout->lineHeight = std::max(QFontMetrics(_layout->label).height(), MappingBadge::badgeSize("CC").height());
    // One line per row from here on; layOut() and draw() index lines by row number without a
    // check.
    _layout->lines.resize(_rows.size());
    for (std::size_t i = 0; i < _rows.size(); ++i)
        for (const PedalMappingBadge& badge : _rows[i].badges)
            _layout->lines[i].badgeTexts.push_back(QString::fromStdString(badge.text));
    // Nothing at all without rows: no divider, no space.
    if (_rows.empty()) {
        // The explicit hide keeps the strip hidden when its parent is shown, and the zero height
        // keeps a layout from reserving space.
        setFixedHeight(0);
        hide();
    }
    // Gives the rectangles a first value before any resize event arrives.
    layOut();
}

PedalMappingStrip::~PedalMappingStrip() = default;

// Each row brings the gap above it, so nothing is added below the last. Two rows of line height 14
// give 6 + 1 + 2 * (3 + 14) = 41. This sum must match the steps of y in layOut().
QSize PedalMappingStrip::sizeHint() const {
    if (_rows.empty()) return {0, 0};
    const int lines = static_cast<int>(_rows.size());
    return QSize(width(), topPadding + 1 + lines * (lineSpacing + _layout->lineHeight));
}

// Fits each row to the current width, badges first, the label in what remains. At width 200 with
// badges 30 and 20 wide, the badges take 54 with their gap, start at x 146 and 180, and leave the
// label 142.
void PedalMappingStrip::layOut() {
    int y = topPadding + 1 + lineSpacing;
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        Layout::Line& line = _layout->lines[i];
        // Runs again on every resize, so the old rectangles must go before new ones are appended.
        line.badges.clear();
        int right = width();
        // Badges in order, the last at the trailing edge.
        std::vector<QSize> sizes;
        for (const QString& text : line.badgeTexts) sizes.push_back(MappingBadge::badgeSize(text));
        int badgesWidth = 0;
        for (const QSize& size : sizes) badgesWidth += size.width();
        // The size is cast to int before the subtraction, so a row without badges gives -1, raised
        // to 0, and not a huge unsigned count.
        badgesWidth += itemSpacing * std::max(0, static_cast<int>(sizes.size()) - 1);
        int x = right - badgesWidth;
        for (const QSize& size : sizes) {
            // Centres a badge lower than the line within the line height.
            line.badges.emplace_back(x, y + (_layout->lineHeight - size.height()) / 2, size.width(), size.height());
            x += size.width() + itemSpacing;
        }
        // Becomes 0 when the badges need the whole width; the label yields, the badges keep their
        // size.
        const int labelWidth = std::max(0, right - badgesWidth - itemSpacing);
        const QString whole = QString::fromStdString(_rows[i].label);
        line.cut = _layout->labelMetrics.horizontalAdvance(whole) > labelWidth;
        line.shownLabel = line.cut ? _layout->labelMetrics.elidedText(whole, Qt::ElideRight, labelWidth) : whole;
        line.label = QRect(0, y, labelWidth, _layout->lineHeight);
        y += _layout->lineHeight + lineSpacing;
    }
    // The cached picture still shows the previous rectangles, so it has to be dropped whenever
    // they change.
    _layout->cache.invalidate();
}

// A row out of range gives a null rectangle.
QRect PedalMappingStrip::labelRect(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < _rows.size() ? _layout->lines[static_cast<std::size_t>(row)].label
                                                                     : QRect();
}

QRect PedalMappingStrip::badgeRect(int row, int badge) const {
    if (row < 0 || static_cast<std::size_t>(row) >= _rows.size()) return {};
    const auto& badges = _layout->lines[static_cast<std::size_t>(row)].badges;
    return badge >= 0 && static_cast<std::size_t>(badge) < badges.size() ? badges[static_cast<std::size_t>(badge)]
                                                                          : QRect();
}

QString PedalMappingStrip::shownLabel(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < _rows.size()
               ? _layout->lines[static_cast<std::size_t>(row)].shownLabel
               : QString();
}

void PedalMappingStrip::resizeEvent(QResizeEvent*) { layOut(); }

// Handles tooltips only; other events go to QWidget. The first match wins, a cut label being
// tested before the badges of its row.
bool PedalMappingStrip::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const Layout::Line& line = _layout->lines[i];
        if (line.cut && line.label.contains(at)) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromStdString(_rows[i].label), this);
            return true;
        }
        // Index b is valid in both vectors because layOut() makes one rectangle per badge, in the
        // order of the row's badges.
        for (std::size_t b = 0; b < line.badges.size(); ++b)
            if (line.badges[b].contains(at) && _rows[i].badges[b].kind == MappingBadgeKind::key) {
                QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), QString::fromUtf8(keySymbolsHelp), this);
                return true;
            }
    }
    // Nothing here has a tip, so one left from another spot is taken down. Ignoring the event lets
    // a parent widget offer its own tooltip.
    QToolTip::hideText();
    event->ignore();
    return true;
}

void PedalMappingStrip::paintEvent(QPaintEvent*) {
    if (_rows.empty()) return;
    QPainter onScreen(this);
    _layout->cache.paint(onScreen, *this, [this](QPainter& painter) { draw(painter); });
}

// Labels are drawn in a pass of their own, so the font and pen set once above hold for all of
// them, whatever painting a badge does to the painter.
void PedalMappingStrip::draw(QPainter& painter) const {
    // The divider is the 1 px that sizeHint() and layOut() add after topPadding.
    painter.fillRect(QRect(0, topPadding, width(), 1), white(0.18));
    painter.setFont(_layout->label);
    painter.setPen(white(0.6));
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const Layout::Line& line = _layout->lines[i];
        painter.drawText(line.label, Qt::AlignLeft | Qt::AlignVCenter, line.shownLabel);
    }
    for (std::size_t i = 0; i < _rows.size(); ++i) {
        const Layout::Line& line = _layout->lines[i];
        for (std::size_t b = 0; b < line.badges.size(); ++b)
            MappingBadge::paint(painter, line.badges[b], _rows[i].badges[b].kind, line.badgeTexts[b]);
    }
}

}  // namespace fuzzmoor::ui
