#pragma once
// The hand's gestures on a face's controls, as QTest events at exact pixels:
// a drag that starts with one pixel of travel (where a drag is first seen)
// and then goes the rest of the way.
#include "BrellinFuzzmoorUI/Faces/PedalSelectorKnobView.h"
#include "BrellinUI/ParameterKnob.h"

#include <QtTest/QTest>

namespace fuzzmoor::test {

/// Drags the knob's face `pixels` up (negative: down).
inline void dragKnob(brellin::ui::ParameterKnob& knob, int pixels) {
    const QPoint centre = knob.faceRect().center();
    QTest::mousePress(&knob, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&knob, centre + QPoint(0, -1));
    QTest::mouseMove(&knob, centre + QPoint(0, -1 - pixels));
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, centre + QPoint(0, -1 - pixels));
}

/// Drags the selector's dial `pixels` up: 11 turn it one stop.
inline void dragSelector(ui::PedalSelectorKnobView& selector, int pixels = 11) {
    const QPoint centre = selector.dialRect().center();
    QTest::mousePress(&selector, Qt::LeftButton, {}, centre);
    QTest::mouseMove(&selector, centre + QPoint(0, -1));
    QTest::mouseMove(&selector, centre + QPoint(0, -pixels));
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, centre + QPoint(0, -pixels));
}

}  // namespace fuzzmoor::test
