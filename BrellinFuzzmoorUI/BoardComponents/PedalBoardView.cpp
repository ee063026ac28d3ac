/*
 * Builds a board's panel once, in the constructor, and paints its rounded background. The header
 * goes straight into the panel's layout, while the faces and the optional master gain go on a
 * shelf that a sideways scroll then takes over. Clicking the remove button only calls the stored
 * action, so the panel changes nothing on the board itself.
 */
#include "BrellinFuzzmoorUI/BoardComponents/PedalBoardView.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/BoardComponents/FaceShelf.h"
#include "BrellinFuzzmoorUI/BoardComponents/MasterGainColumn.h"
#include "BrellinFuzzmoorUI/BoardComponents/SidewaysScroll.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"
#include "BrellinFuzzmoorUI/Faces/PedalView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

PedalBoardView::PedalBoardView(std::shared_ptr<PedalBoard> board, std::function<void()> onRemove, ViewContext context,
                               QWidget* parent)
    : QWidget(parent), _board(std::move(board)), _onRemove(std::move(onRemove)),
      _label(componentLabel(QString::fromStdString(_board->label()), componentFont(12, QFont::Normal), faceWhite(0.6),
                            this)),
      _shelf(new FaceShelf) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(panelInset, 0, panelInset, 0);
    stack->setSpacing(rowSpacing);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 8, 16, 0);
    header->setSpacing(6);
    header->addWidget(_label, 0, Qt::AlignVCenter);
    header->addStretch(1);
    if (_onRemove) {
        _remove = new QPushButton(QStringLiteral("Remove"), this);
        _remove->setFlat(true);
        _remove->setFont(componentFont(11, QFont::Normal));
        QPalette palette = _remove->palette();
        palette.setColor(QPalette::ButtonText, faceWhite(0.55));
        _remove->setPalette(palette);
        // The action is stored in this panel and runs inside the button's signal, so it must not
        // delete the panel before it returns; deleting it later is fine.
        connect(_remove, &QPushButton::clicked, this, [this] { _onRemove(); });
        header->addWidget(_remove, 0, Qt::AlignVCenter);
    }
    stack->addLayout(header);

    auto* row = new QHBoxLayout(_shelf);
    // The side margins match the header's 16, so the first face starts under the label, 20 px from
    // the widget's edge once panelInset is added.
    row->setContentsMargins(16, 20, 16, 20);
    row->setSpacing(faceSpacing);
    for (const std::shared_ptr<Pedal>& pedal : _board->pedals())
        row->addWidget(_shelf->makeFace(pedal, context, _shelf), 0, Qt::AlignBottom);
    // A null node means no output stage: the row then ends with the faces and `_master` stays
    // null.
    if (const auto& node = _board->outputStageNodes().masterGainNode) {
        // Rule and gain share one bottom-aligned widget, so the rule's height follows this widget,
        // less 8 px at each end, and not a taller face.
        auto* section = new QWidget(_shelf);
        auto* sectionRow = new QHBoxLayout(section);
        sectionRow->setContentsMargins(0, 0, 0, 0);
        sectionRow->setSpacing(faceSpacing);
        auto* ruleColumn = new QVBoxLayout;
        ruleColumn->setContentsMargins(0, 8, 0, 8);
        ruleColumn->addWidget(new ComponentRule(0.25, Qt::Vertical, section));
        sectionRow->addLayout(ruleColumn);
        _master = new MasterGainColumn(node, 8, 12, section);
        sectionRow->addWidget(_master, 0, Qt::AlignBottom);
        row->addWidget(section, 0, Qt::AlignBottom);
    }
    // The scroll widens the shelf to at least its viewport; the stretch takes the spare width and
    // keeps the faces at the left.
    row->addStretch(1);
    // The shelf was made without a parent and is owned from here by the scroll area, which needs
    // the content's layout in place before it takes it.
    _row = new SidewaysScroll(_shelf, this);
    stack->addWidget(_row);
    // A host that gives the panel more height than it asks gets empty panel below the row.
    stack->addStretch(1);
}

PedalBoardView::~PedalBoardView() = default;

// The shelf keeps the list, so a caller must not hold the reference longer than this panel lives.
const std::vector<PedalView*>& PedalBoardView::faces() const { return _shelf->faces(); }

void PedalBoardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel centres the 1 px pen on whole pixels and keeps it inside the widget: at a
    // width of 400 the outline runs from x = 4.5 to 395.5.
    const QRectF panel = QRectF(rect()).adjusted(panelInset + 0.5, 0.5, -panelInset - 0.5, -0.5);
    painter.setPen(QPen(faceGrey(0.3, 0.5), 1.0));
    painter.setBrush(QColor::fromRgbF(0.12f, 0.10f, 0.08f));
    painter.drawRoundedRect(panel, radius, radius);
}

}  // namespace fuzzmoor::ui
