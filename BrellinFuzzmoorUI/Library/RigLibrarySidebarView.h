#pragma once
// The column of the rig library: the player's own rigs ("Mine") and the
// installed starter rigs by group ("Starters"), the current rig tinted, a
// menu per rig, drag-and-drop reordering of the player's rigs, and a toolbar
// of library commands. It owns no rig data: it reads the store and the
// session's current rig, and every command but a change of order is a
// closure handed in. Rows exist only in and near the visible part of the list.
#include "BrellinFuzzmoor/RigLibrary/RigEntry.h"
#include "BrellinFuzzmoorUI/Library/RigLibraryListing.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/StandardFolders.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QMimeData;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace brellin::ui {
class Presenter;
class SegmentedControl;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class RigLibraryStore;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class DesktopServices;
class RigListContent;
class RigRow;

/// What the sidebar's commands do; an unset one does nothing.
struct RigLibrarySidebarActions {
    std::function<void(const RigEntry&)> onSelect;
    std::function<void()> onNew;
    std::function<void()> onSave;
    std::function<void()> onSaveAs;
    std::function<void(const RigEntry&)> onDuplicate;
    std::function<void(const RigEntry&)> onRename;
    std::function<void(const RigEntry&)> onDelete;
    std::function<void()> onEraseAll;
    std::function<void()> onImportArchive;
    std::function<void()> onExportArchive;
    std::function<void()> onRestoreStarters;
    std::function<void()> onShowCloudStatus;
};

class RigLibrarySidebarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int sidebarWidth = 200;

    /// The store, the coordinator and the presenter must outlive the view.
    RigLibrarySidebarView(RigLibraryStore& store, Fuzzmoor& coordinator, brellin::ui::Presenter& presenter,
                          RigLibrarySidebarActions actions, QWidget* parent = nullptr);
    ~RigLibrarySidebarView() override;

    /// Where share files go (the temporary folder of `folders`) and how their
    /// folder is shown; the system's by default.
    void setShareServices(platform::StandardFolders folders, std::shared_ptr<DesktopServices> desktop);

    RigTab tab() const { return _tab; }
    /// What a drag of the rig's row carries: its id's canonical text.
    static std::unique_ptr<QMimeData> mimeDataFor(const RigEntry& entry);

    /// A row as it stands now, for tests and the benchmarks.
    struct RowInfo {
        platform::Uuid id;
        std::string name;
        std::string caption;
        bool current;
        bool reorderable;
        QWidget* widget;
    };
    /// The rows that exist (those in and near the visible part), top to bottom.
    std::vector<RowInfo> rows() const;
    /// The section headers of the Starters tab, as shown.
    std::vector<std::string> sectionTitles() const;
    /// The menu a right click on the rig's row opens; none for a rig the list lacks.
    std::unique_ptr<QMenu> makeRowMenu(const platform::Uuid& id);
    QScrollArea* scrollArea() const { return _scroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend class RigListContent;
    friend class RigRow;

    void setTab(RigTab tab);
    void syncTabToCurrentRig();
    void showLoadedState();
    void updateCloudIndicator();
    void scheduleRebuild();
    void rebuild();
    void selectRig(const platform::Uuid& id);
    void dropOnRig(const QMimeData& data, const platform::Uuid& target);
    void shareRig(const RigEntry& entry);
    std::optional<RigEntry> entryFor(const platform::Uuid& id) const;

    RigLibraryStore& _store;
    Fuzzmoor& _coordinator;
    brellin::ui::Presenter& _presenter;
    RigLibrarySidebarActions _actions;
    platform::StandardFolders _shareFolders;
    std::shared_ptr<DesktopServices> _desktop;

    RigTab _tab = RigTab::mine;
    std::optional<platform::Uuid> _currentRigID;
    bool _rebuildQueued = false;

    QToolButton* _cloud = nullptr;
    QStackedWidget* _content = nullptr;
    brellin::ui::SegmentedControl* _tabs = nullptr;
    QScrollArea* _scroll = nullptr;
    RigListContent* _list = nullptr;

    // Lives as long as the view: work it posts checks it before running.
    std::shared_ptr<int> _lifetime = std::make_shared<int>(0);
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
