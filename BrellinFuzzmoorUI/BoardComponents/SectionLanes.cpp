/*
 * Turns two lists of pedals into two rows of faces on one shelf, which a single scroll area holds,
 * so both lanes move sideways together. The constructor does all the building; placeBeside is a
 * separate step in which a section view hands over its card and gets its own layout.
 */
#include "BrellinFuzzmoorUI/BoardComponents/SectionLanes.h"

#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/BoardComponents/FaceShelf.h"
#include "BrellinFuzzmoorUI/BoardComponents/SidewaysScroll.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace fuzzmoor::ui {

SectionLanes::SectionLanes(const std::array<Lane, 2>& lanes, int captionWidth, const ViewContext& context,
                           QWidget* parent)
    : QWidget(parent), _shelf(new FaceShelf) {
    auto* rows = new QVBoxLayout(_shelf);
    rows->setContentsMargins(insetX, insetY, insetX, insetY);
    rows->setSpacing(rowSpacing);
    for (std::size_t index = 0; index < lanes.size(); ++index) {
        // The rule is a row of its own, so rowSpacing falls on both sides of it: 12 + 1 + 12
        // leaves 25 px between the lanes.
        if (index == 1) {
            _separator = new ComponentRule(0.15, Qt::Horizontal, _shelf);
            rows->addWidget(_separator);
        }
        const Lane& lane = lanes[index];
        auto* row = new QHBoxLayout;
        row->setSpacing(laneSpacing);
        // A reference into the member array, so the assignment below also fills what caption()
        // returns.
        QLabel*& caption = _captions[index];
        caption = componentLabel(QString::fromStdString(lane.caption), componentFont(11, QFont::DemiBold, true),
                                 faceWhite(0.55), _shelf);
        // One width for both captions lines up the lanes' first faces: with a width of 14 they
        // start at 12 + 14 + 16 = 42 px.
        caption->setFixedWidth(captionWidth);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
        row->addWidget(caption, 0, Qt::AlignBottom);
        if (lane.pedals.empty()) {
            _empty[index] = componentLabel(QStringLiteral("(empty)"), componentFont(11, QFont::Normal), faceWhite(0.3),
                                           _shelf);
            row->addWidget(_empty[index], 0, Qt::AlignBottom);
        }
        for (const std::shared_ptr<Pedal>& pedal : lane.pedals) {
            _faces[index].push_back(_shelf->makeFace(pedal, context, _shelf));
            row->addWidget(_faces[index].back(), 0, Qt::AlignBottom);
        }
        row->addStretch(1);
        rows->addLayout(row);
    }
    // Done after the rows are filled, because QScrollArea expects the content's layout to exist
    // when it takes the widget.
    _scroll = new SidewaysScroll(_shelf, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_scroll);
}

SectionLanes::~SectionLanes() = default;

// Installs a new layout on `view`, so `view` must not have one yet and this is called once. The
// layout makes both widgets children of `view`.
void SectionLanes::placeBeside(QWidget& view, QWidget* card) {
    auto* row = new QHBoxLayout(&view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(cardSpacing);
    row->addWidget(card, 0, Qt::AlignTop);
    // The stretch of 1 gives the lanes all the width the card leaves.
    row->addWidget(this, 1, Qt::AlignTop);
}

// Returns a copy. A lane other than 0 or 1 throws std::out_of_range; a negative one does too, as
// the cast makes it huge.
std::vector<PedalView*> SectionLanes::faces(int lane) const { return _faces.at(static_cast<std::size_t>(lane)); }

}  // namespace fuzzmoor::ui
