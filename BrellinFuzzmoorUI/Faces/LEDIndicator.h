#pragma once
// The status lamp of a pedal face, 16 x 16: a 10-pixel dot, green with a
// glow over the whole box when lit, dark grey when not. It shows what its
// owner tells it and keeps no state of its own beyond that.
#include <QWidget>

#include <memory>

class QPainter;

namespace brellin::ui {
class PaintCache;
struct LampLook;
}

namespace fuzzmoor::ui {

class LEDIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int boxSize = 16;
    static constexpr int dotSize = 10;

    explicit LEDIndicator(bool isOn = false, QWidget* parent = nullptr);
    ~LEDIndicator() override;

    bool isOn() const { return _isOn; }
    /// Repaints only when the state changes.
    void setOn(bool on);

    QSize sizeHint() const override { return {boxSize, boxSize}; }

    /// The lamp as drawn, centred in the box.
    static brellin::ui::LampLook look();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void draw(QPainter& painter) const;

    bool _isOn;
    // Drawn again only when the state changes.
    std::unique_ptr<brellin::ui::PaintCache> _cache;
};

}  // namespace fuzzmoor::ui
