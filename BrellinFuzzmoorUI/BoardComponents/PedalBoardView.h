#pragma once
// One board of the rig as a dark rounded panel: a header with the board's
// label and, when the host gives a remove action, "Remove"; under it a row
// that scrolls sideways with the faces of the board's own chain (the pedals
// of its sections stay in their lanes and are not shown) and, once the board
// has an output stage, a rule and the board's MASTER gain. "Remove" runs the
// host's action and nothing else. The master knob writes the board's master
// gain at once, as no undo step and no save.
//
// The board's label, pedals and output stage are plain fields read when the
// panel is made: the host makes the panel again to show a change.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace fuzzmoor {
class PedalBoard;
}

namespace fuzzmoor::ui {

class FaceShelf;
class MasterGainColumn;
class PedalView;
class SidewaysScroll;

class PedalBoardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowSpacing = 10;
    static constexpr int faceSpacing = 20;
    static constexpr int panelInset = 4;
    static constexpr double radius = 8.0;

    PedalBoardView(std::shared_ptr<PedalBoard> board, std::function<void()> onRemove = {}, ViewContext context = {},
                   QWidget* parent = nullptr);
    ~PedalBoardView() override;

    const std::shared_ptr<PedalBoard>& board() const { return _board; }
    QLabel* labelView() const { return _label; }
    /// Null without a remove action.
    QPushButton* removeButton() const { return _remove; }
    const std::vector<PedalView*>& faces() const;
    /// Null while the board has no output stage.
    MasterGainColumn* master() const { return _master; }
    SidewaysScroll* pedalRow() const { return _row; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<PedalBoard> _board;
    std::function<void()> _onRemove;
    QLabel* _label;
    QPushButton* _remove = nullptr;
    FaceShelf* _shelf;
    MasterGainColumn* _master = nullptr;
    SidewaysScroll* _row;
};

}  // namespace fuzzmoor::ui
