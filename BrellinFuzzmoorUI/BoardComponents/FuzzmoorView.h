#pragma once
// A simpler, single-column content for a rig's window, beside the main
// window's: the title row ("Fuzzmoor", "Add Board", the engine's settings),
// the recording row (the folder chooser, the folder's name, the red dot and
// Record/Stop), the board bar, a scrolling stack of the rig's boards (each a
// board panel with its remove action), the output scope and the engine's CPU
// status. No window of the application opens it; a host gives it the
// coordinator, the hardware's rate, a presenter and what its faces read.
//
// The view keeps its own undo history (depth 50) for "Add Board" and "Remove
// Board" and the board bar's edits; the faces in the stack record into the
// host's. The boards, the folder and the recording state are read from the
// coordinator whenever it publishes them; the stack is made again a turn
// after the boards change, the old panels deleted later.
//
// The view has no control for the rig input's mute: Start in its engine
// settings leaves the input muted until a host clears it.
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brellin::ui {
class BrellinStatusView;
class Presenter;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class PedalBoard;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardBarView;
class EngineConfigView;
class FuzzmoorScopeView;
class PedalBoardView;

class FuzzmoorView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumViewWidth = 400;
    static constexpr int padding = 20;
    static constexpr int stackSpacing = 16;
    static constexpr int boardSpacing = 20;
    static constexpr int undoDepth = 50;
    static constexpr double initialCrossfadeSeconds = 0.3;
    static constexpr int recordingDotSize = 10;

    FuzzmoorView(std::shared_ptr<Fuzzmoor> fuzzmoor, std::function<std::optional<double>()> hardwareSampleRate,
                 brellin::ui::Presenter& presenter, ViewContext context = {}, QWidget* parent = nullptr);
    ~FuzzmoorView() override;

    /// This view's own history.
    const std::shared_ptr<UndoCoordinator>& undo() const { return _undo; }
    double crossfadeSeconds() const;
    int selectedBoardIndex() const;

    /// "Add Board": one board with an Overdrive (drive 4, tone 4000 Hz), one
    /// step of this view's history; a failure leaves the boards as they were
    /// and prints one line.
    void addBoard();
    /// A board panel's "Remove": one step of this view's history.
    void removeBoard(const std::shared_ptr<PedalBoard>& board);
    /// "Choose Folder…": the presenter's folder chooser; a folder chosen becomes the recording folder.
    void chooseFolder();
    /// Record or Stop, by the coordinator's state.
    void toggleRecording();

    QPushButton* addBoardButton() const { return _addBoard; }
    EngineConfigView* engineConfig() const { return _engineConfig; }
    QPushButton* chooseFolderButton() const { return _chooseFolder; }
    /// The folder's last component, or "No folder", uncut.
    QString folderText() const;
    /// The folder's text as drawn, cut in its middle to the room it has.
    QString shownFolderText() const;
    QWidget* folderLabel() const;
    QWidget* recordingDot() const { return _dot; }
    QPushButton* recordButton() const { return _record; }
    BoardBarView* boardBar() const { return _boardBar; }
    QScrollArea* boardScroll() const { return _boardScroll; }
    /// The board panels as made at the last rebuild, in board order.
    const std::vector<PedalBoardView*>& boardViews() const { return _boardViews; }
    FuzzmoorScopeView* scopeView() const { return _scope; }
    brellin::ui::BrellinStatusView* statusView() const { return _status; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class FolderLabel;

    void rebuildBoards();
    void refreshRecording();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    brellin::ui::Presenter& _presenter;
    ViewContext _context;
    std::shared_ptr<UndoCoordinator> _undo;
    std::shared_ptr<platform::ObservableProperty<double>> _crossfade;
    std::shared_ptr<platform::ObservableProperty<int>> _editing;

    QPushButton* _addBoard;
    EngineConfigView* _engineConfig;
    QPushButton* _chooseFolder;
    FolderLabel* _folder;
    QWidget* _dot;
    QPushButton* _record;
    BoardBarView* _boardBar;
    QScrollArea* _boardScroll;
    QWidget* _boardStack = nullptr;
    std::vector<PedalBoardView*> _boardViews;
    FuzzmoorScopeView* _scope;
    brellin::ui::BrellinStatusView* _status;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
