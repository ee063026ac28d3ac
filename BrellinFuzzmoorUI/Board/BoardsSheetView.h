#pragma once
// The sheet that lists every board of the rig, one row each: its lamp, "S",
// its name (typed straight into the board), its level and "Edit", under the
// sheet's own play mode, "All" and the crossfade. Rows are reordered by drag
// and deleted (the Delete key or the row menu) several at once; a move or a
// delete is one undo step, and both keep the editing index in range without
// making it follow its board. Renaming records nothing and tells the window
// through boardRenamed(), so the bar can redraw its titles.
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"
#include "BrellinFuzzmoorUI/Board/BoardBarView.h"
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSlider;

namespace brellin::ui {
class SegmentedControl;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardListModel;
class BoardSheetRow;

class BoardsSheetView final : public QDialog {
    Q_OBJECT

public:
    static constexpr int sliderWidth = 120;

    BoardsSheetView(std::shared_ptr<Fuzzmoor> fuzzmoor, EditingBoardIndex editingBoardIndex,
                    CrossfadeSeconds crossfadeSeconds, std::function<void()> onAddBoard, ViewContext context,
                    QWidget* parent = nullptr);
    ~BoardsSheetView() override;

    PlayMode mode() const { return _mode; }
    brellin::ui::SegmentedControl* modePicker() const { return _modePicker; }
    QPushButton* allButton() const { return _all; }
    QSlider* crossfadeSlider() const { return _crossfade; }
    QLabel* crossfadeLabel() const { return _crossfadeText; }
    QPushButton* doneButton() const { return _done; }
    QPushButton* addButton() const { return _add; }
    /// Its model takes the row drags: a drop calls moveRows, never the model's own move.
    QListView* list() const { return _list; }
    /// The row widgets, in list order.
    const std::vector<BoardSheetRow*>& rows() const { return _rows; }

    // The row gestures, by the row's position.
    void clickLamp(int index);
    void clickSolo(int index);
    void rename(int index, const std::string& label);
    void setLevel(int index, double level);
    void edit(int index);
    /// The list's drag: the one dragged row to `destination`, counted in the list before the move.
    void moveRows(const std::vector<int>& sources, int destination);
    /// The list's delete: every row at `positions`, as one step.
    void deleteRows(const std::vector<int>& positions);
    /// The selected rows' positions.
    std::vector<int> selectedRows() const;

Q_SIGNALS:
    void boardRenamed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<PedalBoard> boardAt(int index) const;
    double crossfade() const;
    void rebuildRows();
    void refreshRows();
    void refreshCrossfade();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    EditingBoardIndex _editing;
    CrossfadeSeconds _crossfadeSeconds;
    std::function<void()> _onAddBoard;
    ViewContext _context;
    PlayMode _mode = PlayMode::solo;

    brellin::ui::SegmentedControl* _modePicker;
    QPushButton* _all;
    QSlider* _crossfade;
    QLabel* _crossfadeText;
    QListView* _list;
    BoardListModel* _model;
    QPushButton* _done;
    QPushButton* _add;
    std::vector<BoardSheetRow*> _rows;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _boardSubscriptions;
};

/// One board's row: drawn from the state the sheet hands it.
class BoardSheetRow final : public QWidget {
    Q_OBJECT

public:
    struct State {
        bool audible = false;
        bool soloed = false;
        std::optional<double> level;
    };

    BoardSheetRow(BoardsSheetView& sheet, int index, const std::string& label, QWidget* parent);

    void setState(const State& state);
    const State& state() const { return _state; }
    QWidget* lamp() const { return _lamp; }
    QWidget* soloButton() const { return _solo; }
    QLineEdit* nameField() const { return _name; }
    /// Null while the board has no master gain.
    QSlider* levelSlider() const { return _level; }
    QPushButton* editButton() const { return _edit; }

private:
    BoardsSheetView& _sheet;
    int _index;
    State _state;
    QWidget* _lamp;
    QWidget* _solo;
    QLineEdit* _name;
    QSlider* _level = nullptr;
    QPushButton* _edit;
};

}  // namespace fuzzmoor::ui
