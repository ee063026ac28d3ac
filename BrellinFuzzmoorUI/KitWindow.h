#pragma once
// The application's window until the main window takes its place: the
// board bar over the pedal palette in its strip form and the flow editor of
// the board being edited, the compact CPU meter and the scope of the rig's
// input and output buses, in a window titled with the application's name,
// and the MIDI indicator, which opens the mapping sheet, when the
// application has a MIDI controller. The window owns the editing index and
// the crossfade the bar edits. A palette card clicked adds its kind at the
// end of the edited board, dragged it lands where it is dropped. It follows the rig: a board rebuilt or a rig loaded (by a MIDI
// program change, say) brings new faces, the tempo switch and the MIDI map
// reach every face, and a reconfigured engine's new scope tap is picked up. Ctrl+Z and Ctrl+Shift+Z undo and
// redo in the application's history.
#include "Platform/Observation.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace brellin {
class SynthesisEngine;
}
namespace brellin::ui {
class Presenter;
class BrellinWindow;
class BrellinScopeView;
class BrellinStatusView;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class MIDIController;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class BoardBarView;
class BoardFlowView;
class EngineConfigView;
class MIDIIndicatorView;
class MIDIMappingSheet;
class PedalPaletteView;
class PedalView;
class TempoView;
class TunerView;
struct ViewContext;

/// What the window's controls need of the application beyond the rig.
struct KitServices {
    /// The audio device's rate, for the check after Start; none: no check.
    std::function<std::optional<double>()> hardwareSampleRate = {};
    /// After every layout applied and every Start or Stop (the application
    /// autosaves the rig then).
    std::function<void()> onConfigApplied = {};
    /// Where alerts go; none: the window's own dialogs.
    brellin::ui::Presenter* presenter = nullptr;
    /// The application's MIDI controller: with one, the indicator and the mapping sheet.
    std::shared_ptr<MIDIController> midiController = {};
};

/// The window's content.
class KitView final : public QWidget {
    Q_OBJECT

public:
    KitView(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
            std::weak_ptr<UndoCoordinator> undo, KitServices services = {}, QWidget* parent = nullptr);
    ~KitView() override;

    /// The faces of the first board shown now, in row order.
    const std::vector<PedalView*>& faces() const;
    BoardFlowView* flowView() const { return _flow; }
    BoardBarView* boardBar() const { return _boardBar; }
    /// Null without a MIDI controller.
    MIDIIndicatorView* midiIndicator() const { return _midiIndicator; }
    /// The mapping sheet while it is open, else null.
    MIDIMappingSheet* mappingSheet() const;
    /// Opens the mapping sheet (once; an open one stays); nothing without a MIDI controller.
    void openMappingSheet();
    /// The index of the board the flow editor shows, which the bar edits.
    int editingBoardIndex() const;
    PedalPaletteView* palette() const { return _palette; }
    brellin::ui::BrellinStatusView* statusView() const { return _status; }
    brellin::ui::BrellinScopeView* scopeView() const { return _scope; }
    TempoView* tempoView() const { return _tempo; }
    TunerView* tunerView() const { return _tuner; }
    EngineConfigView* engineConfigView() const { return _config; }
    QPushButton* inputMuteButton() const { return _inputMute; }

private:
    void contextChanged();
    /// A palette card's click: the kind added at the end of the edited board, one step in the history.
    void addToEditedBoard(const std::string& type);
    /// The bar's add button: a new empty board, one step in the history.
    void addBoard();
    /// What the faces read: the history, the tempo switch, the MIDI map, the rebuild, the presenter.
    ViewContext faceContext() const;
    void inputMutedChanged(bool muted);

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::weak_ptr<UndoCoordinator> _undo;
    std::shared_ptr<MIDIController> _midiController;
    std::shared_ptr<platform::ObservableProperty<int>> _editingBoardIndex;
    std::shared_ptr<platform::ObservableProperty<double>> _crossfadeSeconds;
    std::unique_ptr<brellin::ui::Presenter> _ownPresenter;
    brellin::ui::Presenter* _presenter;
    TempoView* _tempo;
    TunerView* _tuner;
    QPushButton* _inputMute;
    EngineConfigView* _config;
    MIDIIndicatorView* _midiIndicator = nullptr;
    BoardBarView* _boardBar = nullptr;
    QPointer<MIDIMappingSheet> _mappingSheet;
    QScrollArea* _paletteScroll;
    PedalPaletteView* _palette;
    BoardFlowView* _flow;
    brellin::ui::BrellinStatusView* _status;
    brellin::ui::BrellinScopeView* _scope;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

class KitWindow {
public:
    static constexpr int width = 1400;
    static constexpr int height = 860;

    /// `undo` is the application's history: every finished edit on a face
    /// is recorded there.
    KitWindow(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
              std::weak_ptr<UndoCoordinator> undo = {}, KitServices services = {});
    ~KitWindow();
    KitWindow(const KitWindow&) = delete;
    KitWindow& operator=(const KitWindow&) = delete;

    void open();
    brellin::ui::BrellinWindow& window() { return *_window; }
    /// The content on screen, or null while the window is closed.
    KitView* view() const;

private:
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::weak_ptr<UndoCoordinator> _undo;
    std::shared_ptr<MIDIController> _midiController;
    std::shared_ptr<platform::ObservableProperty<int>> _editingBoardIndex;
    std::shared_ptr<platform::ObservableProperty<double>> _crossfadeSeconds;
    KitServices _services;
    std::unique_ptr<brellin::ui::BrellinWindow> _window;
};

}  // namespace fuzzmoor::ui
