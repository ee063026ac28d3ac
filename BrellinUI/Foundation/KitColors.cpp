/*
 * Returns each palette entry as a fresh opaque QColor. Some names deliver equal values: accent and
 * blue, meterGreen and green, meterRed and red. The lane cycle spells out the values of cyan,
 * orange, green and meterYellow again, so a change to one of those does not reach the plots by
 * itself.
 */
#include "BrellinUI/Foundation/KitColors.h"

#include <QColor>

namespace brellin::ui {

QColor KitColors::window() { return QColor(0x1f, 0x1f, 0x21); }
QColor KitColors::controlBackground() { return QColor(0x2c, 0x2c, 0x2e); }
QColor KitColors::separator() { return QColor(0x54, 0x54, 0x58); }
QColor KitColors::accent() { return QColor(0x0a, 0x84, 0xff); }
QColor KitColors::primaryText() { return QColor(0xf2, 0xf2, 0xf7); }
QColor KitColors::secondary() { return QColor(0x98, 0x98, 0x9f); }
QColor KitColors::tertiary() { return QColor(0x6c, 0x6c, 0x71); }
QColor KitColors::meterGreen() { return QColor(0x30, 0xd1, 0x58); }
QColor KitColors::meterYellow() { return QColor(0xff, 0xd6, 0x0a); }
QColor KitColors::meterRed() { return QColor(0xff, 0x45, 0x3a); }
QColor KitColors::blue() { return QColor(0x0a, 0x84, 0xff); }
QColor KitColors::cyan() { return QColor(0x64, 0xd2, 0xff); }
QColor KitColors::green() { return QColor(0x30, 0xd1, 0x58); }
QColor KitColors::orange() { return QColor(0xff, 0x9f, 0x0a); }
QColor KitColors::red() { return QColor(0xff, 0x45, 0x3a); }
QColor KitColors::plotPanel() { return QColor::fromRgbF(0.08f, 0.08f, 0.08f); }

QColor KitColors::lane(int index) {
    static const QColor lanes[] = {QColor(0x64, 0xd2, 0xff), QColor(0xff, 0x9f, 0x0a), QColor(0x30, 0xd1, 0x58),
                                   QColor(0xff, 0xd6, 0x0a)};
    // In C++ the remainder keeps the sign of index, so adding 4 brings negatives into 0..3: -1
    // gives 3, yellow.
    const int wrapped = ((index % 4) + 4) % 4;
    return lanes[wrapped];
}

}  // namespace brellin::ui
