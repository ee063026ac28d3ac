/*
 * Builds the router's panel once, in the constructor, as a vertical stack whose rows after the
 * first each follow a thin rule. The child views are Qt children of this widget, which deletes
 * them, so the stored pointers serve only for access. After that the class itself only paints the
 * rounded background.
 */
#include "BrellinFuzzmoorUI/BoardComponents/ChainRouterView.h"

#include "BrellinFuzzmoor/Board/ChainRouter.h"
#include "BrellinFuzzmoorUI/Board/SplitterView.h"
#include "BrellinFuzzmoorUI/BoardComponents/ComponentText.h"
#include "BrellinFuzzmoorUI/BoardComponents/MasterGainColumn.h"
#include "BrellinFuzzmoorUI/BoardComponents/MergerView.h"
#include "BrellinFuzzmoorUI/BoardComponents/PedalBoardView.h"
#include "BrellinFuzzmoorUI/Faces/FacePaint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <utility>

namespace fuzzmoor::ui {

// `router` has been moved from by the time the splitter is read, so it is read from _router, which
// must stay declared before _split.
ChainRouterView::ChainRouterView(std::shared_ptr<ChainRouter> router, ViewContext context, QWidget* parent)
    : QWidget(parent), _router(std::move(router)), _split(new SplitterView(_router->splitter(), this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(stackSpacing);
    const auto rule = [&] { stack->addWidget(new ComponentRule(0.12, Qt::Horizontal, this)); };

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(_split, 0, Qt::AlignTop);
    head->addStretch(1);
    if (_router->masterGainNode()) {
        _master = new MasterGainColumn(_router->masterGainNode(), 6, 0, this);
        head->addWidget(_master, 0, Qt::AlignTop);
    }
    stack->addLayout(head);

    const std::array<std::pair<const char*, std::shared_ptr<PedalBoard>>, 2> boards{
        {{"A", _router->boardA()}, {"B", _router->boardB()}}};
    // The index here is the one boardView takes, so the order of `boards` must stay A, then B.
    for (std::size_t index = 0; index < boards.size(); ++index) {
        rule();
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        QLabel* letter = componentLabel(QString::fromLatin1(boards[index].first),
                                        componentFont(11, QFont::DemiBold, true), faceWhite(0.55), this);
        letter->setFixedWidth(14);
        letter->setContentsMargins(0, 4, 0, 0);
        row->addWidget(letter, 0, Qt::AlignTop);
        // Whatever a board panel would offer with a remove action, a router's boards go with the router.
        _boards[index] = new PedalBoardView(boards[index].second, {}, context, this);
        row->addWidget(_boards[index], 1, Qt::AlignTop);
        stack->addLayout(row);
    }

    if (_router->merger()) {
        rule();
        auto* row = new QHBoxLayout;
        row->setSpacing(14);
        _merger = new MergerView(_router->merger(), this);
        row->addWidget(_merger, 0, Qt::AlignVCenter);
        row->addStretch(1);
        stack->addLayout(row);
    }
    // Takes up spare height, so the rows stay together at the top.
    stack->addStretch(1);
}

ChainRouterView::~ChainRouterView() = default;

void ChainRouterView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(faceWhite(0.3), 1.0));
    painter.setBrush(QColor::fromRgbF(0.11f, 0.10f, 0.13f));
    // A one-pixel pen is centred on its path: in a widget 100 wide the edges run at 0.5 and 99.5,
    // so the stroke fills whole pixels and is not clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

}  // namespace fuzzmoor::ui
