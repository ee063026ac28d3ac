#pragma once
// A breakpoint envelope drawn as a curve over its whole duration, on a
// near-black rounded panel of a fixed size: each segment in its phase's
// colour (attack cyan, loop green, release orange), a faint guide line at
// every level, and dashed marks "L" and "R" at the loop and release nodes.
// Static: it draws what it was given and changes only when given another.
#include "BrellinSynth/Envelopes/Envelope.h"

#include <QWidget>

namespace brellin::ui {

class BrellinEnvelopeView final : public QWidget {
    Q_OBJECT

public:
    BrellinEnvelopeView(Envelope envelope, double width, double height, QWidget* parent = nullptr);

    const Envelope& envelope() const { return _envelope; }
    void setEnvelope(Envelope envelope);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Envelope _envelope;
};

}  // namespace brellin::ui
