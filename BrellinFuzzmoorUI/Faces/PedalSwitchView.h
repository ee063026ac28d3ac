#pragma once
// A pedal's switch as a row of segments, one per option, with its label
// under it. Clicking a segment writes that option's value (always, the
// current one too); when the value changed, `onCommit` runs and, unless the
// switch rebuilds its pedal, the edit is reported through the context's
// `recordEdit`. A tempo-dependent switch is dimmed and takes no clicks while
// the rig's tempo is off. The row follows the parameter whoever writes it.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace fuzzmoor::ui {

class PedalSwitchView final : public QWidget {
    Q_OBJECT

public:
    PedalSwitchView(const PedalSwitch& pedalSwitch, std::function<void()> onCommit = {}, ViewContext context = {},
                    QWidget* parent = nullptr);
    ~PedalSwitchView() override;

    const PedalSwitch& pedalSwitch() const { return _switch; }
    /// The option nearest the parameter's value now.
    int currentIndex() const;
    /// Follows the rig's tempo switch.
    void setTempoEnabled(bool enabled);
    /// Tempo-dependent with the tempo off: no clicks, drawn at 0.4.
    bool isDimmed() const;
    /// The label as shown, " (tempo off)" appended while dimmed.
    QString labelText() const;
    /// Segment `index` in the view's coordinates; empty outside the list.
    QRect segmentRect(int index) const;
    /// The segment row's height.
    int rowHeight() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void draw(QPainter& painter);
    double value() const;
    int segmentAt(QPointF point) const;
    void choose(int index);
    /// The segments at the view's width, kept until it changes.
    const std::vector<QRect>& segments() const;

    struct Layout;

    PedalSwitch _switch;
    std::function<void()> _onCommit;
    ViewContext _context;
    std::vector<double> _values;
    int _pressedSegment = -1;
    // Fonts, line heights and segments, made once rather than per paint.
    std::unique_ptr<Layout> _layout;

    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
