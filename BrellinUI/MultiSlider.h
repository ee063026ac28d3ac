#pragma once
// A bar-graph editor over a run of a mono buffer's samples: one bar per
// sample, standing on the bottom edge. Dragging across the bars sets the bar
// under the pointer to the pointer's height and writes the new value
// straight into the buffer, so a synth reading it hears the change at once.
// The view keeps its own copy of the values, read from the buffer once at
// construction and held to the range; what others write to the buffer later
// is not shown. Each drag is reported once at its end with the values before
// and after, also when nothing changed.
#include "BrellinUI/ParameterRange.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {
class BrellinBuffer;
}

namespace brellin::ui {

class MultiSlider final : public QWidget {
    Q_OBJECT

public:
    using Values = std::vector<double>;

    /// Throws std::invalid_argument naming the first broken condition: a
    /// buffer given, `startIndex` >= 0, `count` > 0, a mono buffer, a run
    /// whose end a 64-bit count holds, lower < upper, the run inside the
    /// buffer. The view is `height` pixels tall and as wide as it is given.
    MultiSlider(std::shared_ptr<BrellinBuffer> buffer, std::int64_t count, std::int64_t startIndex,
                ParameterRange range, int height, QWidget* parent = nullptr);
    ~MultiSlider() override;

    /// Called at the end of every drag with (values at its start, values now).
    MultiSlider& onEditingEnded(std::function<void(const Values& start, const Values& end)> ended);

    const Values& values() const { return _values; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void dragTo(QPointF pointer);

    std::shared_ptr<BrellinBuffer> _buffer;
    std::int64_t _startIndex;
    ParameterRange _range;
    Values _values;
    std::optional<Values> _dragStartValues;
    std::function<void(const Values&, const Values&)> _ended;
    bool _pressed = false;
};

}  // namespace brellin::ui
