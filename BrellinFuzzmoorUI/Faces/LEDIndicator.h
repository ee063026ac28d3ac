#pragma once
// The status lamp of a pedal face, 16 x 16: a 10-pixel dot, green with a
// glow over the whole box when lit, dark grey when not. It shows what its
// owner tells it and keeps no state of its own beyond that.
#include <QWidget>

namespace fuzzmoor::ui {

class LEDIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxSize = 16;
    static constexpr int dotSize = 10;

    explicit LEDIndicator(bool isOn = false, QWidget* parent = nullptr);

    bool isOn() const { return _isOn; }
    /// Repaints only when the state changes.
    void setOn(bool on);

    QSize sizeHint() const override { return {boxSize, boxSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _isOn;
};

}  // namespace fuzzmoor::ui
