/*
 * Small factories for the labels, fonts and knobs of the board components, and the painting of the
 * one-pixel rule between them.
 */
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"

#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/Foundation/HouseStyle.h"
#include "BrellinUI/ParameterKnob.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>

namespace fuzzmoor::ui {

QFont componentFont(int pixels, int weight, bool monospaced) {
    QFont font = brellin::ui::houseFont(brellin::ui::TextStyle::caption, monospaced);
    // Replaces the caption style's own size, so the style contributes the face and not the
    // measure.
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QLabel* componentLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    // QLabel draws plain text in the WindowText role, so the colour goes there and no style sheet
    // is needed.
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

brellin::ui::ParameterKnob* whiteKnob(const std::string& label, const std::shared_ptr<brellin::UIParamNode>& node,
                                      brellin::ui::ParameterRange range, QWidget* parent) {
    auto* knob = new brellin::ui::ParameterKnob(label, node, range, parent);
    knob->setTextColors(faceWhite(1.0), faceWhite(1.0));
    return knob;
}

ComponentRule::ComponentRule(double whiteOpacity, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), _opacity(whiteOpacity) {
    // The thickness is fixed and the other direction expands, so the layout alone decides the
    // rule's length.
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void ComponentRule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), faceWhite(_opacity));
}

}  // namespace fuzzmoor::ui
