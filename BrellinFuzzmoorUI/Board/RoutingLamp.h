#pragma once
// One lamp of a routing card: its caption (10 px, medium, monospaced, white
// at 0.6) over a 13 x 13 area holding an 8 px dot, cyan with a soft cyan glow
// while lit, a dark grey while not, rimmed in a faint white.
#include <QWidget>

#include <memory>
#include <string>

namespace brellin::ui {
struct LampLook;
}

namespace fuzzmoor::ui {

class RoutingLamp final : public QWidget {
    Q_OBJECT

public:
    static constexpr int areaSize = 13;
    static constexpr int dotSize = 8;
    static constexpr int spacing = 6;

    explicit RoutingLamp(std::string caption, QWidget* parent = nullptr);
    ~RoutingLamp() override;

    void setLit(bool lit);
    bool isLit() const { return _lit; }
    const std::string& caption() const { return _caption; }
    /// The dot's centre, in the lamp's coordinates.
    QPoint dotCentre() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    /// The dot and its glow as drawn, centred in the area.
    static brellin::ui::LampLook look();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look;

    std::string _caption;
    bool _lit = false;
    std::unique_ptr<Look> _look;
};

}  // namespace fuzzmoor::ui
