#pragma once
// The texts and rules the board components are made of: a caption in the
// house face at a size and weight, in white at an opacity; a one-pixel rule
// in white at an opacity, across or down its place.
#include "BrellinUI/ParameterRange.h"

#include <QWidget>

#include <memory>
#include <string>

class QColor;
class QFont;
class QLabel;
class QString;

namespace brellin {
class UIParamNode;
}

namespace brellin::ui {
class ParameterKnob;
}

namespace fuzzmoor::ui {

/// The house face at `pixels` and `weight` (a QFont::Weight), or its monospaced face.
QFont componentFont(int pixels, int weight, bool monospaced = false);

/// A label of `text` in `font` and `color`, on no background of its own.
QLabel* componentLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

/// The kit's knob over `node` with its caption and value in white, and no
/// end-of-drag action: what it sets is no undo step.
brellin::ui::ParameterKnob* whiteKnob(const std::string& label, const std::shared_ptr<brellin::UIParamNode>& node,
                                      brellin::ui::ParameterRange range, QWidget* parent);

class ComponentRule final : public QWidget {
    Q_OBJECT

public:
    /// One pixel high and as wide as its place (horizontal), or one pixel
    /// wide and as high as its place (vertical).
    ComponentRule(double whiteOpacity, Qt::Orientation orientation, QWidget* parent = nullptr);

    double whiteOpacity() const { return _opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _opacity;
};

}  // namespace fuzzmoor::ui
