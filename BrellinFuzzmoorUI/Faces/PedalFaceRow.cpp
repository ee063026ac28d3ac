/*
 * Keeps a horizontal layout of pedal faces and paints their shadows on the row itself, which Qt
 * paints before its children, so the shadows lie behind. setPedals replaces the whole set, and
 * setContext and paintEvent then work on the faces it left in _faces.
 */
#include "BrellinFuzzmoorUI/Faces/PedalFaceRow.h"

#include "BrellinFuzzmoorUI/Faces/FaceFrame.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"

#include <QHBoxLayout>
#include <QMargins>
#include <QPaintEvent>
#include <QPainter>

namespace fuzzmoor::ui {

PedalFaceRow::PedalFaceRow(QWidget* parent) : PedalFaceRow(spacing, QMargins(margin, margin, margin, margin), parent) {}

PedalFaceRow::PedalFaceRow(int faceSpacing, const QMargins& room, QWidget* parent)
    : QWidget(parent), _row(new QHBoxLayout(this)) {
    _row->setContentsMargins(room);
    _row->setSpacing(faceSpacing);
    // Faces are inserted from position 0, so this stretch stays last and spare width gathers at
    // the right.
    _row->addStretch(1);
}

PedalFaceRow::~PedalFaceRow() = default;

void PedalFaceRow::setPedals(const std::vector<std::shared_ptr<Pedal>>& pedals, const ViewContext& context) {
    for (PedalView* face : _faces) {
        _row->removeWidget(face);
        // deleteLater() leaves the old face a child of the row until the event loop runs, so it is
        // hidden now.
        face->hide();
        face->deleteLater();
    }
    _faces.clear();
    int position = 0;
    for (const std::shared_ptr<Pedal>& pedal : pedals) {
        auto* face = new PedalView(pedal, context, this);
        _row->insertWidget(position++, face, 0, Qt::AlignTop);
        // Shown now, not when the layout gets round to it: a hidden face
        // counts for nothing in the row's size.
        face->show();
        _faces.push_back(face);
    }
    updateGeometry();
    update();
}

void PedalFaceRow::setContext(const ViewContext& context) {
    for (PedalView* face : _faces) face->setContext(context);
}

void PedalFaceRow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    for (const PedalView* face : _faces) {
        // The shadow reaches past its face, so a repaint that touches only that border must still
        // draw it.
        const QRect shadow = face->geometry().adjusted(-2 * faceShadowRadius, -2 * faceShadowRadius,
                                                       2 * faceShadowRadius, 2 * faceShadowRadius + faceShadowOffset);
        if (face->isVisible() && event->rect().intersects(shadow)) paintFaceShadow(painter, face->geometry());
    }
}

}  // namespace fuzzmoor::ui
