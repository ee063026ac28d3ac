#pragma once
// The round stomp switch of a pedal face, 44 x 44: a click anywhere on it
// (a press and a release over it) runs its action once. It shows no state
// of its own and changes nothing itself; the lamp beside it shows the state.
#include <QWidget>

#include <functional>

namespace fuzzmoor::ui {

class FootswitchButton final : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 44;

    explicit FootswitchButton(std::function<void()> action = {}, QWidget* parent = nullptr);

    void setAction(std::function<void()> action) { _action = std::move(action); }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> _action;
    bool _pressed = false;
};

}  // namespace fuzzmoor::ui
