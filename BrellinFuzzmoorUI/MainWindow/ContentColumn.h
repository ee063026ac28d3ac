#pragma once
// The main window's content column until the header strip and the board area
// take its place: the tempo strip, the tuner, the input mute, the engine's
// layout and Start/Stop and the MIDI indicator in one row, over the board
// bar, the pedal palette's strip and the flow editor of the board being
// edited. A palette card clicked adds its kind at the end of that board; the
// bar's add button adds a finalised board; each is one undo step. The edited
// board and the crossfade are the window's, bound here as they stand in its
// state. The window builds the column afresh whenever its refresh token turns.
#include "BrellinFuzzmoorUI/ViewContext.h"
#include "Platform/Observation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPushButton;
class QScrollArea;

namespace brellin::ui {
class Presenter;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class MIDIController;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardBarView;
class BoardFlowView;
class EngineConfigView;
class MIDIIndicatorView;
class PedalPaletteView;
class TempoView;
class TunerView;

class ContentColumn final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        std::shared_ptr<Fuzzmoor> fuzzmoor;
        std::shared_ptr<MIDIController> midi;
        /// The faces' context as the window sets it (history, tempo switch,
        /// mapping map, rebuild action, presenter); made again on each change.
        std::function<ViewContext()> context;
        std::shared_ptr<platform::ObservableProperty<int>> selectedBoardIndex;
        std::shared_ptr<platform::ObservableProperty<double>> crossfadeSeconds;
        std::function<std::optional<double>()> hardwareSampleRate;
        /// After every layout applied and every Start or Stop.
        std::function<void()> onConfigApplied;
        /// The bar's add button.
        std::function<void()> onAddBoard;
        /// The MIDI indicator's tap.
        std::function<void()> onShowMIDISheet;
    };

    ContentColumn(Inputs inputs, brellin::ui::Presenter& presenter, QWidget* parent = nullptr);
    ~ContentColumn() override;

    TempoView* tempoView() const { return _tempo; }
    TunerView* tunerView() const { return _tuner; }
    QPushButton* inputMuteButton() const { return _inputMute; }
    EngineConfigView* engineConfigView() const { return _config; }
    /// Null without a MIDI controller.
    MIDIIndicatorView* midiIndicator() const { return _midiIndicator; }
    BoardBarView* boardBar() const { return _boardBar; }
    PedalPaletteView* palette() const { return _palette; }
    BoardFlowView* flowView() const { return _flow; }

private:
    void contextChanged();
    /// A palette card's click: the kind added at the end of the edited board, one undo step.
    void addToEditedBoard(const std::string& type);
    void inputMutedChanged(bool muted);

    Inputs _inputs;
    TempoView* _tempo;
    TunerView* _tuner;
    QPushButton* _inputMute;
    EngineConfigView* _config;
    MIDIIndicatorView* _midiIndicator = nullptr;
    BoardBarView* _boardBar;
    QScrollArea* _paletteScroll;
    PedalPaletteView* _palette;
    BoardFlowView* _flow;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
