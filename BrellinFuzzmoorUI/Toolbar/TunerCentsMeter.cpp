/*
 * Paints a needle over a faint track, with its place and its colour both derived from the cents
 * value last set. setCents stores the value and asks for a repaint; paintEvent then feeds that one
 * stored number to centsNeedleX and tunerBandColor, so position and colour cannot disagree.
 */
#include "BrellinFuzzmoorUI/Toolbar/TunerCentsMeter.h"

#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>
#include <QPainter>

#include <cmath>

namespace fuzzmoor::ui {

QColor tunerBandColor(double cents) {
    switch (tunerBand(cents)) {
    case TunerBand::inTune: return brellin::ui::KitColors::meterGreen();
    case TunerBand::close: return brellin::ui::KitColors::meterYellow();
    case TunerBand::off: return brellin::ui::KitColors::meterRed();
    }
    // tunerBand returns only the three cases above; this gives the function a value on every path.
    return brellin::ui::KitColors::meterRed();
}

TunerCentsMeter::TunerCentsMeter(QWidget* parent) : QWidget(parent) { setFixedSize(meterWidth, meterHeight); }

void TunerCentsMeter::setCents(double cents) {
    // NaN never equals itself, so it is tested apart; without that, a repeated NaN would ask for a
    // repaint each time.
    if (cents == _cents || (std::isnan(cents) && std::isnan(_cents))) return;
    _cents = cents;
    update();
}

void TunerCentsMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    QColor track(Qt::white);
    track.setAlphaF(0.15f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(0, height() / 2.0 - 2.0, w, 4.0), 2, 2);
    // The centre mark and the needle stand on y = 2, near the top, as drawn
    // by the design: the track lies across the middle.
    QColor mark(Qt::white);
    mark.setAlphaF(0.5f);
    painter.fillRect(QRectF(w * 0.5 - 0.75, 2.0 - 5.0, 1.5, 10.0), mark);
    // At the fixed width of 140, +25 cents gives (25 + 50) / 100 * 140 = 105, so the needle spans
    // 103.5 to 106.5.
    const double x = centsNeedleX(_cents, w);
    painter.fillRect(QRectF(x - 1.5, 2.0 - 9.0, 3.0, 18.0), tunerBandColor(_cents));
}

}  // namespace fuzzmoor::ui
