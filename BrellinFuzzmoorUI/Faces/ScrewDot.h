#pragma once
// The decorative cross-head screw in a pedal face's corners, 8 x 8.
#include <QWidget>

namespace fuzzmoor::ui {

class ScrewDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 8;

    explicit ScrewDot(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fuzzmoor::ui
