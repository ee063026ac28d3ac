/*
 * Draws a binding's tag, either as a widget of its own or straight onto a painter that another
 * view supplies. Both ways end in the static paint(), so colour, corners and text face agree.
 * badgeSize() measures with the same font() that paint() draws with; changing one without the
 * other would let the text outgrow its rectangle.
 */
#include "BrellinFuzzmoorUI/Mapping/MappingBadge.h"

#include "BrellinUI/Foundation/HouseStyle.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <utility>

namespace fuzzmoor::ui {

MappingBadge::MappingBadge(MappingBadgeKind kind, std::string text, QWidget* parent)
    : QWidget(parent), _kind(kind), _text(QString::fromStdString(text)) {
    // Kind and text have no setter, so the size can be fixed once here.
    setFixedSize(sizeHint());
    if (_kind == MappingBadgeKind::key) setToolTip(QString::fromUtf8(keySymbolsHelp));
}

const QFont& MappingBadge::font() {
    static const QFont made = [] {
        QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption);
        font.setPixelSize(9);
        font.setWeight(QFont::Medium);
        return font;
    }();
    return made;
}

QColor MappingBadge::color(MappingBadgeKind kind) {
    const BadgeColor c = mappingBadgeColor(kind);
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue));
}

QSize MappingBadge::badgeSize(const QString& text) {
    const QFontMetricsF metrics(font());
    // The measured text is rounded up before the padding is added, so no fraction is cut off: an
    // advance of 20.3 gives 21 + 10 = 31 px.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text))) + 2 * horizontalPadding,
                 static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding);
}

void MappingBadge::paint(QPainter& painter, const QRect& area, MappingBadgeKind kind, const QString& text) {
    // The painter may belong to another view, so its pen, brush, font and hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(kind));
    painter.drawRoundedRect(QRectF(area), cornerRadius, cornerRadius);
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
    painter.restore();
}

void MappingBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect(), _kind, _text);
}

}  // namespace fuzzmoor::ui
