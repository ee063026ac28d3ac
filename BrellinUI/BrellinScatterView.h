#pragma once
// Numbers drawn as evenly spaced dots, left to right in order, on a
// near-black rounded panel of a fixed size, over a given value range or one
// fitted to the data, with an optional line at zero. Static: it draws what
// it was given.
#include "BrellinUI/PlotGeometry.h"

#include <QColor>
#include <QWidget>

#include <optional>
#include <vector>

namespace brellin::ui {

class BrellinScatterView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double dotDiameter = 5.0;

    BrellinScatterView(std::vector<double> samples, std::optional<PlotRange> yRange, QColor pointColor,
                       bool showZeroLine, double width, double height, QWidget* parent = nullptr);

    const std::vector<double>& samples() const { return _samples; }
    void setSamples(std::vector<double> samples);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> _samples;
    std::optional<PlotRange> _yRange;
    QColor _pointColor;
    bool _showZeroLine;
};

}  // namespace brellin::ui
