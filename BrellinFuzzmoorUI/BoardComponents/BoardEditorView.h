#pragma once
// One board of the live rig with all its pedal faces in wrapping rows, and
// the named, dated versions of boards: "Save Version" snapshots the board in
// memory, a version's "Load" rebuilds the board from it, "Share…" offers it
// as a document file, "Delete" drops it and its file; "Save to Disk" writes
// every version, "Load from Disk" reads the folder back, keeping versions not
// yet written. A failed file operation says so in an alert and one log line.
// Nothing here goes through the undo history.
//
// The store lists the versions of every board; a version from another board
// of the rig loads without taking that board's identity (BoardVersionLoading).
// The editor follows the rig's boards and the store, and builds its faces and
// menu again a turn after either changes, never inside the handler whose
// action changed them. No window of the application opens it.
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/StandardFolders.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor {
class BoardVersion;
class BoardVersionStore;
class Fuzzmoor;
class PedalBoard;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class DesktopServices;
class PedalView;

/// Where the editor's files go; the defaults are the application's.
struct BoardEditorPlaces {
    /// None: BoardVersionStore::defaultDirectory().
    std::optional<std::filesystem::path> versionsFolder;
    /// Shares are written under its temporary folder.
    platform::StandardFolders shareFolders = platform::StandardFolders();
    /// None: the desktop's own.
    std::shared_ptr<DesktopServices> desktop;
};

class BoardEditorView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int faceSpacing = 16;
    static constexpr int nameFieldMinimumWidth = 160;
    static constexpr int versionsMenuMaximumWidth = 280;

    /// `store` and `presenter` outlive the editor.
    BoardEditorView(std::shared_ptr<Fuzzmoor> fuzzmoor, int boardIndex, BoardVersionStore& store,
                    brellin::ui::Presenter& presenter, BoardEditorPlaces places = BoardEditorPlaces(),
                    QWidget* parent = nullptr);
    ~BoardEditorView() override;

    int boardIndex() const { return _boardIndex; }
    /// The board shown now; null for an index outside the boards.
    std::shared_ptr<PedalBoard> board() const;

    // ---- The gestures, as their controls run them -----------------------------------

    void saveVersion();
    void saveToDisk();
    void loadFromDisk();
    void load(const BoardVersion& version);
    void share(const BoardVersion& version);
    void remove(const BoardVersion& version);

    // ---- The parts as built now ------------------------------------------------------

    /// "No board at index N.", shown alone for an index outside the boards.
    QLabel* noBoardLabel() const { return _noBoard; }
    QLabel* titleLabel() const { return _title; }
    QLineEdit* nameField() const { return _nameField; }
    QPushButton* saveVersionButton() const { return _saveVersion; }
    QPushButton* saveToDiskButton() const { return _saveToDisk; }
    QPushButton* loadFromDiskButton() const { return _loadFromDisk; }
    QToolButton* versionsButton() const { return _versionsButton; }
    /// Filled afresh whenever it opens and a turn after the versions change.
    QMenu* versionsMenu() const { return _versionsMenu; }
    QScrollArea* pedalArea() const { return _scroll; }
    const std::vector<PedalView*>& faces() const { return _faces; }

private:
    void scheduleRefresh();
    void refresh();
    void rebuildFaces(const std::shared_ptr<PedalBoard>& board);
    void fillVersionsMenu();
    std::filesystem::path versionsFolder() const;

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    int _boardIndex;
    BoardVersionStore& _store;
    brellin::ui::Presenter& _presenter;
    BoardEditorPlaces _places;

    QLabel* _noBoard;
    QWidget* _editor;
    QLabel* _title;
    QLineEdit* _nameField;
    QPushButton* _saveVersion;
    QPushButton* _saveToDisk;
    QPushButton* _loadFromDisk;
    QToolButton* _versionsButton;
    QMenu* _versionsMenu;
    QScrollArea* _scroll;
    std::vector<PedalView*> _faces;
    /// The board and pedals the faces were made for.
    std::shared_ptr<PedalBoard> _facesBoard;
    std::vector<const void*> _facesPedals;
    bool _refreshPending = false;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
