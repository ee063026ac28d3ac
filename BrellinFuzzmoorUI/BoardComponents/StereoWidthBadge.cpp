/*
 * Draws a small pill whose word and colours all hang on one test, whether the channel count is
 * exactly two. The constructor measures the word once and keeps it with the resulting size;
 * sizeHint and paintEvent only read that stored look. The count is set at construction alone, so
 * showing another one takes a new badge.
 */
#include "BrellinFuzzmoorUI/BoardComponents/StereoWidthBadge.h"

#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace fuzzmoor::ui {

namespace {

// Made on first use, when the application's fonts are available, and shared by measuring and
// painting so that the measured size fits the drawn word.
const QFont& badgeFont() {
    static const QFont font = componentFont(9, QFont::Bold, true);
    return font;
}

QColor fillOf(int width) {
    if (!isStereoWidth(width)) return faceWhite(0.14);
    QColor cyan = brellin::ui::KitColors::cyan();
    cyan.setAlphaF(0.85f);
    return cyan;
}

QColor textColorOf(int width) { return isStereoWidth(width) ? QColor(Qt::black) : faceWhite(0.45); }

}  // namespace

const char* stereoWidthText(int width) { return isStereoWidth(width) ? "STEREO" : "MONO"; }

struct StereoWidthBadge::Look {
    QString text;
    QSize size;
};

StereoWidthBadge::StereoWidthBadge(int width, QWidget* parent)
    : QWidget(parent), _width(width), _look(std::make_unique<Look>()) {
    _look->text = QString::fromLatin1(stereoWidthText(width));
    const QFontMetrics metrics(badgeFont());
    // A word 40 wide and 11 high gives a badge of 54 by 17.
    _look->size = QSize(metrics.horizontalAdvance(_look->text) + 2 * insetX, metrics.height() + 2 * insetY);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Defined here because unique_ptr can delete Look only where that type is complete.
StereoWidthBadge::~StereoWidthBadge() = default;

QString StereoWidthBadge::text() const { return _look->text; }

QSize StereoWidthBadge::sizeHint() const { return _look->size; }

void StereoWidthBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the rim, so the rim lies wholly inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(faceWhite(0.3), 0.5));
    painter.setBrush(fillOf(_width));
    painter.drawRoundedRect(shape, radius, radius);
    painter.setFont(badgeFont());
    painter.setPen(textColorOf(_width));
    painter.drawText(rect(), Qt::AlignCenter, _look->text);
}

}  // namespace fuzzmoor::ui
