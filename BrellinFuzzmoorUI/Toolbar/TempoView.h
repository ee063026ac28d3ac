#pragma once
// The tempo strip: the tempo-sync switch and, while tempo sync is on, the
// beat marker, the BPM field, a stepper and TAP. Every tempo it sends goes
// through applyBpm, held to 30...300. While tempo sync is on it reads the
// rig's clock thirty times a second; while it is off it reads nothing.
#include "BrellinUI/Foundation/Poller.h"
#include "BrellinUI/Foundation/ViewSubscriptions.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace brellin::ui {
class Stepper;
}

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

/// The 150 x 16 beat marker: a track with end marks and a red bar that
/// swings from end to end with the beat and flashes on it.
class BeatIndicator final : public QWidget {
    Q_OBJECT

public:
    static constexpr int trackWidth = 150;
    static constexpr int trackHeight = 16;
    static constexpr int markerWidth = 3;

    explicit BeatIndicator(QWidget* parent = nullptr);
    void setBeat(double beat);
    double beat() const { return _beat; }
    /// The marker's left edge: 147 px times the position along the track.
    double markerLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _beat = 0.0;
};

class TempoView final : public QWidget {
    Q_OBJECT

public:
    explicit TempoView(std::shared_ptr<Fuzzmoor> fuzzmoor, QWidget* parent = nullptr);
    ~TempoView() override;

    /// The one place the view sets a tempo: held to 30...300, sent to the
    /// rig, shown in the stepper and the field.
    void applyBpm(double bpm);
    /// What Return in the field and its loss of focus do.
    void commitBpmText();

    double displayedBpm() const { return _displayedBpm; }
    QPushButton* tempoSwitch() const { return _switch; }
    QLineEdit* bpmField() const { return _field; }
    brellin::ui::Stepper* stepper() const { return _stepper; }
    QPushButton* tapButton() const { return _tap; }
    BeatIndicator* indicator() const { return _indicator; }
    bool isPolling() const { return _poller.isRunning(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tempoSwitched(bool enabled);
    void poll();
    void filterField(const QString& typed);
    void setFieldText(const std::string& text);

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    double _displayedBpm;
    QPushButton* _switch;
    QWidget* _live;
    BeatIndicator* _indicator;
    QLineEdit* _field;
    QLabel* _bpmLabel;
    brellin::ui::Stepper* _stepper;
    QPushButton* _tap;
    brellin::ui::Poller _poller;
    brellin::ui::ViewSubscriptions _subscriptions;
};

}  // namespace fuzzmoor::ui
