/*
 * Makes pedal faces and paints their shadows on the shelf's own surface, which Qt draws before its
 * children, so each shadow lies behind the faces.
 */
#include "BrellinFuzzmoorUI/BoardComponents/FaceShelf.h"

#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"

#include <QPaintEvent>
#include <QPainter>

namespace fuzzmoor::ui {

FaceShelf::FaceShelf(QWidget* parent) : QWidget(parent) {}

FaceShelf::~FaceShelf() = default;

PedalView* FaceShelf::makeFace(const std::shared_ptr<Pedal>& pedal, const ViewContext& context, QWidget* holder) {
    auto* face = new PedalView(pedal, context, holder);
    _faces.push_back(face);
    return face;
}

void FaceShelf::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    constexpr int reach = 2 * faceShadowRadius;
    for (const PedalView* face : _faces) {
        if (!face->isVisibleTo(this)) continue;
        const QRect placed(face->mapTo(this, QPoint(0, 0)), face->size());
        // The test uses the face grown by its shadow's reach; with the bare face, repainting just
        // a strip beside it would lose the shadow there.
        if (event->rect().intersects(placed.adjusted(-reach, -reach, reach, reach + faceShadowOffset)))
            paintFaceShadow(painter, placed);
    }
}

}  // namespace fuzzmoor::ui
