#pragma once
// The application's window until the main window takes its place: a knob
// for every knob of the first pedal of the first board, the compact CPU
// meter and the scope of the rig's input and output buses, in a window
// titled with the application's name. It follows the rig: a board rebuilt or
// a rig loaded (by a MIDI program change, say) brings the new pedal's knobs,
// and a reconfigured engine's new scope tap is picked up.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace brellin {
class SynthesisEngine;
}
namespace brellin::ui {
class Presenter;
class BrellinWindow;
class BrellinScopeView;
class BrellinStatusView;
class ParameterKnob;
class ViewSubscriptions;
}  // namespace brellin::ui

namespace fuzzmoor {
class Fuzzmoor;
class UndoCoordinator;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class EngineConfigView;
class TempoView;
class TunerView;

/// What the window's controls need of the application beyond the rig.
struct KitServices {
    /// The audio device's rate, for the check after Start; none: no check.
    std::function<std::optional<double>()> hardwareSampleRate = {};
    /// After every layout applied and every Start or Stop (the application
    /// autosaves the rig then).
    std::function<void()> onConfigApplied = {};
    /// Where alerts go; none: the window's own dialogs.
    brellin::ui::Presenter* presenter = nullptr;
};

/// The window's content.
class KitView final : public QWidget {
    Q_OBJECT

public:
    KitView(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
            std::weak_ptr<UndoCoordinator> undo, KitServices services = {}, QWidget* parent = nullptr);
    ~KitView() override;

    /// The knobs shown now, left to right.
    std::vector<brellin::ui::ParameterKnob*> knobs() const;
    /// "No board" or "No pedal" in place of the knobs; empty while knobs show.
    QString placeholderText() const;
    brellin::ui::BrellinStatusView* statusView() const { return _status; }
    brellin::ui::BrellinScopeView* scopeView() const { return _scope; }
    TempoView* tempoView() const { return _tempo; }
    TunerView* tunerView() const { return _tuner; }
    EngineConfigView* engineConfigView() const { return _config; }
    QPushButton* inputMuteButton() const { return _inputMute; }

private:
    void rebuildKnobs();
    void inputMutedChanged(bool muted);

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::weak_ptr<UndoCoordinator> _undo;
    std::unique_ptr<brellin::ui::Presenter> _ownPresenter;
    TempoView* _tempo;
    TunerView* _tuner;
    QPushButton* _inputMute;
    EngineConfigView* _config;
    QWidget* _knobRow;
    QHBoxLayout* _knobLayout;
    QLabel* _placeholder;
    brellin::ui::BrellinStatusView* _status;
    brellin::ui::BrellinScopeView* _scope;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

class KitWindow {
public:
    static constexpr int width = 1400;
    static constexpr int height = 860;

    /// `undo` is the application's history once it has one: every finished
    /// knob drag is recorded there.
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
    KitServices _services;
    std::unique_ptr<brellin::ui::BrellinWindow> _window;
};

}  // namespace fuzzmoor::ui
