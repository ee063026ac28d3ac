/*
 * Makes the fonts and the white and grey colours that face parts paint with, each built afresh per
 * call.
 */
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"

#include "BrellinUI/Foundation/HouseStyle.h"

#include <QColor>
#include <QFont>

namespace fuzzmoor::ui {

QFont faceFont(int pixelSize, bool semibold, bool fixedDigits) {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption, fixedDigits);
    // Size and weight are set after the house font is fetched, so they replace the caption style's
    // own.
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    return font;
}

QColor faceWhite(double opacity) { return QColor::fromRgbF(1.0f, 1.0f, 1.0f, static_cast<float>(opacity)); }

QColor faceGrey(double level, double opacity) {
    const auto l = static_cast<float>(level);
    return QColor::fromRgbF(l, l, l, static_cast<float>(opacity));
}

}  // namespace fuzzmoor::ui
