#pragma once
// The tuner's 140 x 18 meter: a thin track, a centre mark, and a needle
// coloured by how far the note is off, -50 cents at the left edge, +50 at
// the right.
#include <QWidget>

namespace fuzzmoor::ui {

class TunerCentsMeter final : public QWidget {
    Q_OBJECT

public:
    static constexpr int meterWidth = 140;
    static constexpr int meterHeight = 18;

    explicit TunerCentsMeter(QWidget* parent = nullptr);
    void setCents(double cents);
    double cents() const { return _cents; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _cents = 0.0;
};

/// The colour of a deviation band: green in tune, yellow close, red off.
QColor tunerBandColor(double cents);

}  // namespace fuzzmoor::ui
