#pragma once
// One labelled load bar: the caption, a bar whose fill (green, yellow, red by
// load) glides to a new reading over 0.1 s, and the load in percent. The
// percentage column's width is the host's: 46 in the compact view, 56 in the
// engine status panel.
#include <QWidget>

#include <string>

class QVariantAnimation;

namespace brellin::ui {

class CPURow final : public QWidget {
    Q_OBJECT

public:
    static constexpr int captionWidth = 60;
    static constexpr int barHeight = 6;

    CPURow(std::string label, int percentWidth, QWidget* parent = nullptr);

    void setValue(double load);
    double value() const { return _value; }
    QString text() const;
    /// The share of the bar the fill is heading for (0...1): the animation's
    /// end, whatever frame it shows now.
    double targetFraction() const { return _target; }
    /// The fill's width once the animation has ended, in pixels.
    double targetBarWidth() const { return _target * barRect().width(); }
    QRectF barRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The fill's width as drawn, in half pixels.
    int drawnWidth() const;
    /// A share of the bar as the fill would draw it, in half pixels.
    int halfPixels(double fraction) const;

    std::string _label;
    int _percentWidth;
    double _value = 0.0;
    double _target = 0.0;
    double _shown = 0.0;
    int _drawnWidth = 0;
    QVariantAnimation* _animation;
};

}  // namespace brellin::ui
