#pragma once
// A plain control of a face that runs `clicked` once per click: a left press
// and a release over it. A press carried off before its release is no click.
// The action runs from a copy, so it may end the control that ran it.
#include <QWidget>

#include <functional>

namespace fuzzmoor::ui {

class Clickable : public QWidget {
    Q_OBJECT

public:
    explicit Clickable(QWidget* parent = nullptr) : QWidget(parent) {}

    std::function<void()> clicked;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool _pressed = false;
};

}  // namespace fuzzmoor::ui
