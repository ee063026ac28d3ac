#pragma once
// The top row of the main window's content column, left to right: the title
// "Fuzzmoor" over the current rig's status line (and "REC" beside it while
// the rig records), the tempo strip over the tuner, and at the right edge two rows of controls:
// the MIDI indicator (with a controller), help, the rig bypass, rig mute and
// input mute switches and the engine settings; under them "Mute while tuning"
// and the input picker. Every control acts on the coordinator and follows its
// observed state, so a change from the menu, a MIDI binding or an undo shows
// here too. The strip keeps no state of its own but the input mute's glow.
// Where the window is too narrow for one line, the title stands over the
// tempo strip; narrower still, the controls go under them, at the right edge.
#include "BrellinFuzzmoorUI/MainWindow/HeaderRules.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QPushButton;

namespace brellin::ui {
class Presenter;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class MIDIController;
class RigLibraryStore;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class EngineConfigView;
class HeaderSwitchButton;
class InputMuteButton;
class InputPicker;
class MIDIIndicatorView;
class TempoView;
class TunerView;

class HeaderStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 10;
    static constexpr int rowHeight = 34;
    static constexpr int recordingDot = 9;

    struct Options {
        /// Without one there is no MIDI indicator.
        std::shared_ptr<MIDIController> midi;
        std::function<std::optional<double>()> hardwareSampleRate;
        /// Whether something can enable a live input the engine lacks.
        bool hasInputEnabler = false;
        /// The engine settings' callback after a change.
        std::function<void()> onConfigApplied;
        std::function<void()> onShowHelp;
        std::function<void()> onShowMIDISheet;
        /// An input picker's choice: -1 the test loop, c >= 0 channel c.
        std::function<void(int selection)> onChooseInput;
    };

    /// The library outlives the strip.
    HeaderStrip(std::shared_ptr<Fuzzmoor> fuzzmoor, RigLibraryStore& library, brellin::ui::Presenter& presenter,
                Options options, QWidget* parent = nullptr);
    ~HeaderStrip() override;

    const RigStatusLine& statusLine() const { return _statusLine; }
    QLabel* titleLabel() const { return _title; }
    QLabel* statusLabel() const { return _statusLabel; }
    QWidget* statusLineView() const { return _statusView; }
    /// Shown exactly while the rig records.
    QWidget* recordingIndicator() const { return _recording; }
    TempoView* tempoView() const { return _tempo; }
    TunerView* tunerView() const { return _tuner; }
    /// Null without a MIDI controller.
    MIDIIndicatorView* midiIndicator() const { return _midiIndicator; }
    QPushButton* helpButton() const { return _help; }
    HeaderSwitchButton* bypassButton() const { return _bypass; }
    HeaderSwitchButton* muteButton() const { return _mute; }
    InputMuteButton* inputMuteButton() const { return _inputMute; }
    EngineConfigView* engineConfigView() const { return _config; }
    QCheckBox* tunerMutesRigToggle() const { return _tunerMutes; }
    InputPicker* inputPicker() const { return _picker; }
    /// The two rows of controls at the right edge.
    QWidget* controlRow(int row) const { return row == 0 ? _rows[0] : _rows[1]; }

    /// Whether the title stands over the tempo strip (a window somewhat
    /// narrower than the one line needs).
    bool isTitleOverTempo() const { return _titleOverTempo; }
    /// Whether the controls stand on a line of their own (a narrow window).
    bool isWrapped() const { return _wrapped; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshStatusLine();
    void compactTextButtons();
    /// The tempo strip's and the tuner's width, the wider.
    int tempoWidth() const;
    void arrange();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    RigLibraryStore& _library;
    RigStatusLine _statusLine;
    QLabel* _title;
    QWidget* _statusView;
    QLabel* _statusIcon;
    QLabel* _statusLabel;
    QWidget* _recording;
    TempoView* _tempo;
    TunerView* _tuner;
    QWidget* _rows[2];
    MIDIIndicatorView* _midiIndicator = nullptr;
    QPushButton* _help;
    HeaderSwitchButton* _bypass;
    HeaderSwitchButton* _mute;
    InputMuteButton* _inputMute;
    EngineConfigView* _config;
    QCheckBox* _tunerMutes;
    InputPicker* _picker;
    QWidget* _controls;
    QWidget* _titleBlock;
    QVBoxLayout* _tempoColumn;
    QHBoxLayout* _strip;
    QHBoxLayout* _secondLine;
    bool _titleOverTempo = false;
    bool _wrapped = false;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
