#pragma once
// The chromatic tuner row: a button that engages and disengages the rig's
// tuner and, while it is engaged, the note heard with its deviation on a
// meter. It reads the tuner four times a second while engaged, and follows
// the tuner whoever switches it (a MIDI binding, say).
#include "BrellinFuzzmoorUI/Toolbar/TunerRules.h"
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class TunerCentsMeter;

class TunerView final : public QWidget {
    Q_OBJECT

public:
    explicit TunerView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent = nullptr);
    ~TunerView() override;

    /// The last reading that passed the confidence test, kept (dimmed) while
    /// later polls fail it.
    const std::optional<TunerPitchReading>& latchedReading() const { return _latched; }
    bool isTracking() const { return _tracking; }
    bool isPolling() const { return _poller.isRunning(); }

    QPushButton* tunerButton() const { return _button; }
    QLabel* noteLabel() const { return _note; }
    QLabel* statusLabel() const { return _status; }
    TunerCentsMeter* meter() const { return _meter; }
    /// Shown while the tuner is engaged.
    QWidget* readingArea() const { return _reading; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void engagedChanged(bool engaged);
    void poll();
    void refresh();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::optional<TunerPitchReading> _latched;
    bool _tracking = false;
    QPushButton* _button;
    QWidget* _reading;
    QLabel* _note;
    TunerCentsMeter* _meter;
    QLabel* _status;
    brellin::ui::Poller _poller;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
