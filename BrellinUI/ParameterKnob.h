#pragma once
// The kit's rotary knob over one live parameter: a 50 x 50 face whose pointer
// sweeps 270 degrees across the range, the caption under it and the value
// under that in fixed-width digits. Dragging vertically over the face sets
// the parameter (up raises it; `dragSensitivity` pixels sweep the whole
// range) and reports each finished drag once, with the values before and
// after. The knob follows the parameter whoever writes it. No wheel, keys or
// double-click. A caption wider than the knob is cut with an ellipsis and
// carries the whole text as its tooltip.
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterRange.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QColor;
class QPainter;
class QRectF;

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {

class ParameterKnob final : public QWidget {
    Q_OBJECT

public:
    static constexpr int faceSize = 50;

    ParameterKnob(std::string label, std::shared_ptr<UIParamNode> node, ParameterRange range,
                  QWidget* parent = nullptr);
    ~ParameterKnob() override;

    double dragSensitivity() const { return _dragSensitivity; }
    void setDragSensitivity(double pixels) { _dragSensitivity = pixels; }
    /// Called at the end of every drag with (value at its start, value now),
    /// also when the two are equal.
    ParameterKnob& onEditingEnded(std::function<void(double start, double end)> ended);

    /// The caption's and the value's colours (the kit's primary and
    /// secondary text unless set; a pedal face's knobs are white).
    void setTextColors(const QColor& caption, const QColor& value);
    /// The caption as drawn: the label, or its start and "…" when the knob is narrower.
    const QString& shownCaption() const { return _shownCaption; }

    const std::string& label() const { return _label; }
    const std::shared_ptr<UIParamNode>& node() const { return _node; }
    ParameterRange range() const { return _range; }
    /// The value the knob shows: the parameter's, as last told.
    double shownValue() const { return _shown; }
    /// Where the face sits in the knob.
    QRect faceRect() const;
    /// The face as every dial of the kit draws it: a disc with a rim and the
    /// pointer at `angle` degrees clockwise from straight up.
    static void paintFace(QPainter& painter, const QRectF& face, double angle);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Text;

    std::string _label;
    std::shared_ptr<UIParamNode> _node;
    ParameterRange _range;
    double _dragSensitivity = 200.0;
    std::function<void(double, double)> _ended;
    double _shown;
    // Fonts, metrics and the caption at the current width, made once rather than per paint.
    std::unique_ptr<Text> _text;
    QString _shownCaption;

    // The gesture: a press on the face arms it; the first move of a pixel or
    // more starts the drag and fixes its origin there.
    bool _pressed = false;
    double _pressY = 0.0;
    double _pressX = 0.0;
    bool _dragging = false;
    double _dragStartY = 0.0;
    double _dragStartValue = 0.0;

    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
