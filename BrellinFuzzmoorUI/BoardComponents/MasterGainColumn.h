#pragma once
// The master gain of a board or a router: "MASTER" (11 px, medium,
// monospaced, white at 0.45) over the knob "Gain" (0 to 1, white) of its
// node, centred. A turn writes the node at once and is no undo step and no
// save; the knob follows the node whoever writes it.
#include <QWidget>

#include <memory>

class QLabel;

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {
class ParameterKnob;
}

namespace fuzzmoor::ui {

class MasterGainColumn final : public QWidget {
    Q_OBJECT

public:
    /// The caption and the knob `spacing` apart, `insetX` in from the sides.
    MasterGainColumn(const std::shared_ptr<brellin::UIParamNode>& node, int spacing, int insetX,
                     QWidget* parent = nullptr);
    ~MasterGainColumn() override;

    QLabel* caption() const { return _caption; }
    brellin::ui::ParameterKnob* knob() const { return _knob; }

private:
    QLabel* _caption;
    brellin::ui::ParameterKnob* _knob;
};

}  // namespace fuzzmoor::ui
