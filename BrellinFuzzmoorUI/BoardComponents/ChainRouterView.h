#pragma once
// One A/B chain router: its split card and, once the router is finished,
// its MASTER gain in the head row; board A and board B one above the other,
// each a board panel without a remove action; and, once finished, the card
// of the merger that mixes them. The router's fields are read when the view
// is made (a router not yet finished has neither master nor merger); the
// cards, knobs and faces inside follow their own values. The master knob is
// the view's only control of its own: it writes the router's gain at once,
// as no undo step and no save.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <array>
#include <memory>

namespace fuzzmoor {
class ChainRouter;
}

namespace fuzzmoor::ui {

class MasterGainColumn;
class MergerView;
class PedalBoardView;
class SplitterView;

class ChainRouterView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int stackSpacing = 16;
    static constexpr int padding = 12;
    static constexpr double radius = 10.0;

    explicit ChainRouterView(std::shared_ptr<ChainRouter> router, ViewContext context = {}, QWidget* parent = nullptr);
    ~ChainRouterView() override;

    const std::shared_ptr<ChainRouter>& router() const { return _router; }
    SplitterView* splitCard() const { return _split; }
    /// Null while the router has no master gain.
    MasterGainColumn* master() const { return _master; }
    /// Board A (0) or B (1).
    PedalBoardView* boardView(int index) const { return _boards.at(static_cast<std::size_t>(index)); }
    /// Null while the router has no merger.
    MergerView* mergerView() const { return _merger; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<ChainRouter> _router;
    SplitterView* _split;
    MasterGainColumn* _master = nullptr;
    std::array<PedalBoardView*, 2> _boards{};
    MergerView* _merger = nullptr;
};

}  // namespace fuzzmoor::ui
