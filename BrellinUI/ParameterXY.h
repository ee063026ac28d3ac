#pragma once
// A two-axis pad over two live parameters: the puck's horizontal position is
// one parameter, its vertical position (up raises it) the other. The pad is
// absolute: a press or a drag anywhere on it moves both values to the point
// under the pointer, the horizontal one written first. Under the pad a row
// names the axes (vertical on the left, horizontal on the right) and a row
// shows their values. Each drag is reported once at release with the values
// at its start and at its end. The pad follows both parameters whoever
// writes them.
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterRange.h"
#include "BrellinUI/XYPadRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ParameterXY final : public QWidget {
    Q_OBJECT

public:
    static constexpr int puckDiameter = 12;

    ParameterXY(std::string xLabel, std::shared_ptr<UIParamNode> xNode, ParameterRange xRange, std::string yLabel,
                std::shared_ptr<UIParamNode> yNode, ParameterRange yRange, QWidget* parent = nullptr);
    ~ParameterXY() override;

    /// Called when a drag ends with (values at its start, values now), also
    /// when the two are equal.
    ParameterXY& onEditingEnded(std::function<void(XYPoint start, XYPoint end)> ended);

    /// The pad's area in the widget: all but the two text rows under it.
    QRect padRect() const;
    /// Where the puck's centre is drawn, in the widget.
    QPointF puckCentre() const;
    /// The texts of the values row: the vertical axis's, then the horizontal's.
    QString yValueText() const;
    QString xValueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Text;

    /// The rows' total height with their spacing.
    int rowsHeight() const;
    void dragTo(QPointF pointer);

    std::string _xLabel;
    std::shared_ptr<UIParamNode> _xNode;
    ParameterRange _xRange;
    std::string _yLabel;
    std::shared_ptr<UIParamNode> _yNode;
    ParameterRange _yRange;
    std::function<void(XYPoint, XYPoint)> _ended;
    XYPoint _shown;
    std::unique_ptr<Text> _text;

    bool _pressed = false;
    bool _dragInProgress = false;
    XYPoint _dragStart;

    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
