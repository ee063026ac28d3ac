#pragma once
// A pedal's stepped selector as a dial, 50 x 50, with one position per stop,
// its label and the current stop's title under it. Dragging up turns it one
// stop per 22 pixels from where the press began; each stop reached is
// written to the parameter at once. When a drag ends on another stop than
// it began, `onCommit` runs and, unless the selector rebuilds its pedal, the
// edit is reported once through the context's `recordEdit` with the values
// before and after. The dial follows the parameter whoever writes it.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace fuzzmoor::ui {

class PedalSelectorKnobView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int dialSize = 50;

    PedalSelectorKnobView(const PedalSelectorKnob& selector, std::function<void()> onCommit = {},
                          ViewContext context = {}, QWidget* parent = nullptr);
    ~PedalSelectorKnobView() override;

    const PedalSelectorKnob& selector() const { return _selector; }
    /// The stop nearest the parameter's value now.
    int currentIndex() const;
    /// Where the dial sits in the view; it takes drags over its whole square.
    QRect dialRect() const;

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

    struct Layout;

    PedalSelectorKnob _selector;
    std::function<void()> _onCommit;
    ViewContext _context;
    std::vector<double> _values;

    // A press on the dial arms the drag; the first move of a pixel or more
    // starts it, noting the stop and value it starts from. Steps count from
    // the press.
    bool _pressed = false;
    QPointF _pressPoint;
    bool _dragInProgress = false;
    int _dragStartIndex = 0;
    double _dragStartValue = 0.0;

    // The caption font and its line height, made once rather than per paint.
    std::unique_ptr<Layout> _layout;

    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
