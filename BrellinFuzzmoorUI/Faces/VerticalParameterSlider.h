#pragma once
// A small vertical fader over one live parameter: a 28 x 110 area with a
// groove, a lit fill and a thumb, the label and the value under it. The
// value follows the pointer's height from the press on (a click is a drag
// too), bottom the lower end, top the upper; each drag is reported once at
// its end through the context's `recordEdit`, with the values before and
// after. The fader follows the parameter whoever writes it.
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "BrellinUI/ParameterRange.h"

#include <QWidget>

#include <memory>
#include <string>

namespace brellin {
class UIParamNode;
}

class QPainter;

namespace fuzzmoor::ui {

class VerticalParameterSlider final : public QWidget {
    Q_OBJECT

public:
    static constexpr int areaWidth = 28;
    static constexpr int areaHeight = 110;

    VerticalParameterSlider(std::string label, std::shared_ptr<brellin::UIParamNode> node,
                            brellin::ui::ParameterRange range, ViewContext context = {}, QWidget* parent = nullptr);
    ~VerticalParameterSlider() override;

    const std::string& label() const { return _label; }
    const std::shared_ptr<brellin::UIParamNode>& node() const { return _node; }
    brellin::ui::ParameterRange range() const { return _range; }
    /// The fader's area in the view: every point of it, its edges included, takes the pointer.
    QRect areaRect() const;
    /// The thumb as drawn now.
    QRectF thumbRect() const;
    /// The value text as shown now ("0.50", "440").
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void draw(QPainter& painter);
    double value() const;
    void follow(double y);

    struct Layout;

    std::string _label;
    std::shared_ptr<brellin::UIParamNode> _node;
    brellin::ui::ParameterRange _range;
    ViewContext _context;
    bool _dragInProgress = false;
    double _dragStartValue = 0.0;
    // Fonts and line heights, made once rather than per paint.
    std::unique_ptr<Layout> _layout;

    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
