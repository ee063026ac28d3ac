/*
 * Draws a captioned lamp through a paint cache, so that the picture is made anew only when needed.
 * The caption fixes the widget's size at construction, and after that only the lit state changes.
 * Size, dot centre and painting all measure down from the same caption height, so a change to the
 * spacing must reach all three.
 */
#include "BrellinFuzzmoorUI/Board/RoutingLamp.h"

#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/Foundation/KitColors.h"
#include "BrellinUI/Foundation/LampPaint.h"
#include "BrellinUI/Foundation/PaintCache.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

namespace {

QColor white(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }

}  // namespace

struct RoutingLamp::Look {
    QFont font = [] {
        QFont f = brellin::ui::houseFont(brellin::ui::TextStyle::caption, true);
        f.setPixelSize(10);
        f.setWeight(QFont::Medium);
        return f;
    }();
    // Measured from the font above, which must stay declared before it because members are
    // initialised in that order.
    int captionHeight = QFontMetrics(font).height();
    brellin::ui::PaintCache cache;
};

// The look has to exist before the body runs, since sizeHint reads its font and caption height.
RoutingLamp::RoutingLamp(std::string caption, QWidget* parent)
    : QWidget(parent), _caption(std::move(caption)), _look(std::make_unique<Look>()) {
    setAccessibleName(QString::fromStdString(_caption));
    setFixedSize(sizeHint());
}

// Look is complete only in this file, so its unique_ptr must be destroyed here.
RoutingLamp::~RoutingLamp() = default;

void RoutingLamp::setLit(bool lit) {
    // Setting the same state again keeps the cached picture and asks for no repaint.
    if (lit == _lit) return;
    _lit = lit;
    // The cached picture shows the old state, so it is dropped before the repaint.
    _look->cache.invalidate();
    update();
}

QSize RoutingLamp::sizeHint() const {
    const int captionWidth =
        static_cast<int>(std::ceil(QFontMetricsF(_look->font).horizontalAdvance(QString::fromStdString(_caption))));
    // A caption 12 high gives 12 + 6 + 13 = 31; a caption narrower than 13 still leaves room for
    // the glow.
    return QSize(std::max(areaSize, captionWidth), _look->captionHeight + spacing + areaSize);
}

brellin::ui::LampLook RoutingLamp::look() {
    return {.lit = brellin::ui::KitColors::cyan(),
            .dark = QColor::fromRgbF(0.12f, 0.12f, 0.12f),
            .dotRadius = dotSize / 2.0,
            .glowRadius = areaSize / 2.0,
            .glowOpacity = 0.8,
            .glowSolidTo = 0.6};
}

// Whole pixels, so it can lie half a pixel off the painted centre: half of 13 counts as 6 here and
// as 6.5 in paintEvent.
QPoint RoutingLamp::dotCentre() const { return QPoint(width() / 2, _look->captionHeight + spacing + areaSize / 2); }

void RoutingLamp::paintEvent(QPaintEvent*) {
    QPainter onScreen(this);
    _look->cache.paint(onScreen, *this, [this](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(_look->font);
        painter.setPen(white(0.6));
        painter.drawText(QRect(0, 0, width(), _look->captionHeight), Qt::AlignCenter, QString::fromStdString(_caption));
        const QPointF centre(width() / 2.0, _look->captionHeight + spacing + areaSize / 2.0);
        // The glow fills the area.
        brellin::ui::paintLamp(painter, centre, look(), _lit);
    });
}

}  // namespace fuzzmoor::ui
