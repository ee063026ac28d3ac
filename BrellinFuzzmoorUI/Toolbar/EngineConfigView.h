#pragma once
// The engine's rate, input and output counts and its Start/Stop button.
// While the engine is stopped a change is applied at once (the rig is rebuilt
// on the new layout); while it runs the settings are locked. Start applies
// the chosen layout once more, mutes the rig input, starts the engine and
// checks the device really runs at the engine's rate; every failure ends in
// an alert.
#include "BrellinUI/Foundation/Poller.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace brellin::ui {
class Presenter;
class Stepper;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
}

namespace fuzzmoor::ui {

class EngineConfigView final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        /// The audio device's rate, or none before it has reported one.
        std::function<std::optional<double>()> hardwareSampleRate = {};
        /// Applies a layout in place of the coordinator's reconfiguration;
        /// none: `Fuzzmoor::reconfigureEngine`.
        std::function<void(double sampleRate, int inputs, int outputs)> applyConfig = {};
        /// After every successful live application and every Start or Stop
        /// press, successful or not.
        std::function<void()> onConfigApplied = {};
        /// The Start/Stop button alone.
        bool transportOnly = false;
    };

    static const std::vector<double>& offeredRates();
    static constexpr int maximumChannels = 8;

    EngineConfigView(std::shared_ptr<Fuzzmoor> fuzzmoor, brellin::ui::Presenter& presenter, Options options,
                     QWidget* parent = nullptr);
    ~EngineConfigView() override;

    double pendingSampleRate() const { return _rate; }
    int pendingInputs() const { return _inputs; }
    int pendingOutputs() const { return _outputs; }
    /// Choices as the controls make them: each schedules one application of
    /// all three pending values on the main executor's next turn.
    void chooseSampleRate(double rate);
    void chooseInputs(int inputs);
    void chooseOutputs(int outputs);
    /// What a press of the button does, by what it shows.
    void pressTransport();

    QComboBox* ratePicker() const { return _picker; }
    brellin::ui::Stepper* inputStepper() const { return _inStepper; }
    brellin::ui::Stepper* outputStepper() const { return _outStepper; }
    QPushButton* transportButton() const { return _transport; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();
    void scheduleApplication();
    void applyLive();
    void resynchronise();
    void refresh();
    void showStartFailure(const std::exception& error);
    void alert(const std::string& title, const std::string& text);
    void apply();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    brellin::ui::Presenter& _presenter;
    Options _options;
    double _rate;
    int _inputs;
    int _outputs;
    bool _applicationScheduled = false;
    QLabel* _rateLabel;
    QComboBox* _picker;
    brellin::ui::Stepper* _inStepper;
    brellin::ui::Stepper* _outStepper;
    QPushButton* _transport;
    brellin::ui::Poller _poller;
    /// Lives as long as the view: an application posted for a later turn
    /// checks it first.
    std::shared_ptr<const bool> _alive;
};

}  // namespace fuzzmoor::ui
