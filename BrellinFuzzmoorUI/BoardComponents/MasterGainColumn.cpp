/*
 * Lays a caption over a gain knob, both children of the column, with the knob made directly on the
 * node passed in.
 */
#include "BrellinFuzzmoorUI/BoardComponents/MasterGainColumn.h"

#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinUI/ParameterKnob.h"

#include <QLabel>
#include <QVBoxLayout>

namespace fuzzmoor::ui {

MasterGainColumn::MasterGainColumn(const std::shared_ptr<brellin::UIParamNode>& node, int spacing, int insetX,
                                   QWidget* parent)
    : QWidget(parent),
      _caption(componentLabel(QStringLiteral("MASTER"), componentFont(11, QFont::Medium, true), faceWhite(0.45), this)),
      _knob(whiteKnob("Gain", node, {0.0, 1.0}, this)) {
    auto* column = new QVBoxLayout(this);
    // Only the sides are inset: PedalBoardView passes an inset of 12, so the column asks for 24 px
    // more than the wider of caption and knob.
    column->setContentsMargins(insetX, 0, insetX, 0);
    column->setSpacing(spacing);
    column->addWidget(_caption, 0, Qt::AlignHCenter);
    column->addWidget(_knob, 0, Qt::AlignHCenter);
}

MasterGainColumn::~MasterGainColumn() = default;

}  // namespace fuzzmoor::ui
