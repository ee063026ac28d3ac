#pragma once
// The decorative cross-head screw in a pedal face's corners, 8 x 8. A face
// paints its four into its cached background with paint(); the widget is
// the same screw standing alone.
#include <QWidget>

class QPainter;
class QPointF;

namespace fuzzmoor::ui {

class ScrewDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 8;

    explicit ScrewDot(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter, diameter}; }
    /// The screw centred on `centre`.
    static void paint(QPainter& painter, const QPointF& centre);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace fuzzmoor::ui
