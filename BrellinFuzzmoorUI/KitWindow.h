#pragma once
// The application's window until the main window takes its place: a knob
// for every knob of the first pedal of the first board, the compact CPU
// meter and the scope of the rig's input and output buses, in a window
// titled with the application's name. It follows the rig: a board rebuilt or
// a rig loaded (by a MIDI program change, say) brings the new pedal's knobs,
// and a reconfigured engine's new scope tap is picked up.
#include <QWidget>

#include <memory>
#include <string>

class QHBoxLayout;
class QLabel;

namespace brellin {
class SynthesisEngine;
}
namespace brellin::ui {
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

/// The window's content.
class KitView final : public QWidget {
    Q_OBJECT

public:
    KitView(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<Fuzzmoor> fuzzmoor,
            std::weak_ptr<UndoCoordinator> undo, QWidget* parent = nullptr);
    ~KitView() override;

    /// The knobs shown now, left to right.
    std::vector<brellin::ui::ParameterKnob*> knobs() const;
    /// "No board" or "No pedal" in place of the knobs; empty while knobs show.
    QString placeholderText() const;
    brellin::ui::BrellinStatusView* statusView() const { return _status; }
    brellin::ui::BrellinScopeView* scopeView() const { return _scope; }

private:
    void rebuildKnobs();

    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    std::weak_ptr<UndoCoordinator> _undo;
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
              std::weak_ptr<UndoCoordinator> undo = {});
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
    std::unique_ptr<brellin::ui::BrellinWindow> _window;
};

}  // namespace fuzzmoor::ui
