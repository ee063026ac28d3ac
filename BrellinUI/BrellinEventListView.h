#pragma once
// The transport panel of one event list: which event fired last ("Now") and
// which one is queued ("Next"), Next, Back, Skip and Set Next to fire or
// move the queue, the list's master amplitude in decibels, and Reset,
// Release All and Kill All.
//
// It owns no model state: it copies the list every 100 ms while on screen,
// and at once after a button of its own that moved the queue or stopped the
// list (Next is shown by the next poll). Everything runs on the main
// thread. Once the list has been stopped (Release All, Kill All, or a list
// found stopped with an event fired) only Reset is offered until it is
// pressed.
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/PerformanceControls.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QSlider;

namespace brellin {
class BrellinEventList;
}

namespace brellin::ui {

class BrellinWindow;

class BrellinEventListView final : public QWidget {
    Q_OBJECT

public:
    explicit BrellinEventListView(std::shared_ptr<BrellinEventList> list, QWidget* parent = nullptr);
    ~BrellinEventListView() override;

    /// A new panel on `list` in a window of its own, which the caller keeps.
    static std::unique_ptr<BrellinWindow> presentInWindow(std::shared_ptr<BrellinEventList> list, std::string title,
                                                          int width, int height);

    /// One copy of the list into the panel, as a poll makes.
    void refresh();

    // What the panel shows, for its tests.
    QColor dotColor() const;
    QString titleText() const;
    QString countText() const;
    QString nowIndexText() const;
    QString nowDescription() const;
    QString nextIndexText() const;
    QString nextDescription() const;
    /// The Now and Next rows: the label, the index and the description on one baseline.
    QWidget* nowRow() const;
    QWidget* nextRow() const;
    QSlider* ampSlider() const;
    QString ampText() const;
    bool hasBeenStopped() const { return _hasBeenStopped; }
    /// Where the dividers are drawn.
    std::vector<QRect> dividerRects() const;
    QPushButton* nextButton() const { return _next; }
    QPushButton* backButton() const { return _back; }
    QPushButton* skipButton() const { return _skip; }
    QLineEdit* setNextField() const { return _setNextField; }
    QPushButton* applyButton() const { return _apply; }
    QPushButton* resetButton() const { return _reset; }
    QPushButton* releaseAllButton() const { return _releaseAll; }
    QPushButton* killAllButton() const { return _killAll; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class EventRow;

    void showState();
    void showApplyState();
    void back();
    void skip();
    void apply();
    void stopWith(void (BrellinEventList::*stop)());

    std::shared_ptr<BrellinEventList> _list;

    // The list as last copied.
    bool _isRunning = false;
    std::optional<std::int64_t> _currentEvent;
    std::optional<std::int64_t> _nextEvent;
    std::int64_t _playIndex = 0;
    double _amp = 1.0;
    bool _hasBeenStopped = false;

    PanelHeader* _header = nullptr;
    EventRow* _now = nullptr;
    EventRow* _upNext = nullptr;
    AmpRow* _ampRow = nullptr;
    QPushButton* _next = nullptr;
    QPushButton* _back = nullptr;
    QPushButton* _skip = nullptr;
    QLineEdit* _setNextField = nullptr;
    QPushButton* _apply = nullptr;
    QPushButton* _reset = nullptr;
    QPushButton* _releaseAll = nullptr;
    QPushButton* _killAll = nullptr;

    PanelRules _rules;
    Poller _poller;
};

}  // namespace brellin::ui
