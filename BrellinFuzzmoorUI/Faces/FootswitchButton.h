#pragma once
// The round stomp switch of a pedal face, 44 x 44: a click anywhere on it
// (a press and a release over it) runs its action once. It shows no state
// of its own and changes nothing itself; the lamp beside it shows the state.
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QRectF;

namespace brellin::ui {
class PaintCache;
}

namespace fuzzmoor::ui {

class FootswitchButton final : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 44;

    explicit FootswitchButton(std::function<void()> action = {}, QWidget* parent = nullptr);
    ~FootswitchButton() override;

    void setAction(std::function<void()> action) { _action = std::move(action); }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static void draw(QPainter& painter, const QRectF& area);

    std::function<void()> _action;
    bool _pressed = false;
    // It never changes: drawn once.
    std::unique_ptr<brellin::ui::PaintCache> _cache;
};

}  // namespace fuzzmoor::ui
