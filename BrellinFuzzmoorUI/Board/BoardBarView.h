#pragma once
// The strip of the rig's boards beside the rig-wide playing controls: the
// play mode (one soloed board, or boards blended one by one), "All", the
// crossfade every switch passes, the rig volume and mute; then one tab per
// board with its title (a tap picks it for editing), its lamp, "S" (solo),
// "B" (bypass), its level and a menu that can delete it; then the add button
// and, when the window supplies it, "Clear". Every gesture is one call on the
// coordinator or a board's node; only a delete goes through the undo
// history. The two values the window owns (the editing index and the
// crossfade) are observed and written through the shared properties it
// hands in. Everything shown is observed; nothing is polled.
#include "BrellinFuzzmoorUI/Board/BoardBarRules.h"
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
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

class BoardTab;

/// The values a window owns and its bars and sheets edit.
using EditingBoardIndex = std::shared_ptr<platform::ObservableProperty<int>>;
using CrossfadeSeconds = std::shared_ptr<platform::ObservableProperty<double>>;

class BoardBarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 110;
    static constexpr int columnWidth = 188;
    static constexpr int tabWidth = 104;
    static constexpr int spacing = 10;

    BoardBarView(std::shared_ptr<Fuzzmoor> fuzzmoor, EditingBoardIndex editingBoardIndex,
                 CrossfadeSeconds crossfadeSeconds, std::function<void()> onAddBoard,
                 std::optional<std::function<void()>> onClearBoards, ViewContext context, QWidget* parent = nullptr);
    ~BoardBarView() override;

    /// Redraws the titles: a label is a plain value of its board, written
    /// elsewhere (the boards sheet) without a notification.
    void refreshLabels();

    PlayMode mode() const { return _mode; }
    brellin::ui::SegmentedControl* modePicker() const { return _modePicker; }
    QPushButton* allButton() const { return _all; }
    QSlider* crossfadeSlider() const { return _crossfade; }
    QLabel* crossfadeLabel() const { return _crossfadeText; }
    QSlider* volumeSlider() const { return _volume; }
    QPushButton* muteButton() const { return _mute; }
    QPushButton* addButton() const { return _add; }
    /// Null without a clear action.
    QPushButton* clearButton() const { return _clear; }
    QScrollArea* scrollArea() const { return _scroll; }
    const std::vector<BoardTab*>& tabs() const { return _tabs; }

    // The tab gestures, by the tab's position.
    void tapTitle(int index);
    void clickLamp(int index);
    void clickSolo(int index);
    void clickBypass(int index);
    void toggleAudible(int index);
    void deleteBoard(int index);
    /// The level slider: the board's master gain.
    void setLevel(int index, double level);
    /// The tab's context menu: "Edit This Board", "Silence" or "Enable", a separator, "Delete Board".
    std::unique_ptr<QMenu> makeMenu(int index);

private:
    std::shared_ptr<PedalBoard> boardAt(int index) const;
    double crossfade() const;
    void rebuildTabs();
    void refreshTabs();
    void refreshRig();
    void refreshCrossfade();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    EditingBoardIndex _editing;
    CrossfadeSeconds _crossfadeSeconds;
    std::function<void()> _onAddBoard;
    std::optional<std::function<void()>> _onClearBoards;
    ViewContext _context;
    PlayMode _mode = PlayMode::solo;

    QScrollArea* _scroll;
    QWidget* _row;
    brellin::ui::SegmentedControl* _modePicker;
    QPushButton* _all;
    QSlider* _crossfade;
    QLabel* _crossfadeText;
    QSlider* _volume;
    QPushButton* _mute;
    QPushButton* _add;
    QPushButton* _clear = nullptr;
    std::vector<BoardTab*> _tabs;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
    /// The boards' own nodes, observed again whenever the board list changes.
    std::unique_ptr<brellin::ui::ViewSubscriptions> _boardSubscriptions;
};

/// One board's tab: drawn from the state the bar hands it.
class BoardTab final : public QWidget {
    Q_OBJECT

public:
    struct State {
        QString title;
        bool audible = false;
        bool soloed = false;
        bool bypassed = false;
        bool editing = false;
        PlayMode mode = PlayMode::solo;
        std::optional<double> level;
    };
    static constexpr int padding = 7;
    static constexpr int lampSize = 18;
    static constexpr int badgeSize = 22;

    BoardTab(BoardBarView& bar, int index, QWidget* parent);

    void setState(const State& state);
    const State& state() const { return _state; }
    int index() const { return _index; }
    /// The title as drawn (elided to the tab's width).
    QString shownTitle() const;
    QWidget* titleArea() const { return _title; }
    QWidget* lamp() const { return _lamp; }
    QWidget* soloBadge() const { return _solo; }
    QWidget* bypassBadge() const { return _bypass; }
    /// Null while the board has no master gain.
    QSlider* levelSlider() const { return _level; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BoardBarView& _bar;
    int _index;
    State _state;
    QWidget* _title;
    QWidget* _lamp;
    QWidget* _solo;
    QWidget* _bypass;
    QSlider* _level = nullptr;
};

}  // namespace fuzzmoor::ui
