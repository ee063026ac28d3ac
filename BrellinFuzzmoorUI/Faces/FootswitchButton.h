#pragma once
// The round stomp switch of a pedal face, 44 x 44: a click anywhere on it
// (a press and a release over it) runs its action once. It shows no state
// of its own and changes nothing itself; the lamp beside it shows the state.
#include "BrellinFuzzmoorUI/Faces/Clickable.h"

#include <functional>
#include <memory>
#include <utility>

class QPainter;
class QRectF;

namespace brellin::ui {
class PaintCache;
}

namespace fuzzmoor::ui {

class FootswitchButton final : public Clickable {
    Q_OBJECT

public:
    static constexpr int diameter = 44;

    explicit FootswitchButton(std::function<void()> action = {}, QWidget* parent = nullptr);
    ~FootswitchButton() override;

    void setAction(std::function<void()> action) { clicked = std::move(action); }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void draw(QPainter& painter, const QRectF& area);

    // It never changes: drawn once.
    std::unique_ptr<brellin::ui::PaintCache> _cache;
};

}  // namespace fuzzmoor::ui
