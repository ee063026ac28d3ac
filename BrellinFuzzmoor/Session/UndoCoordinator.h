#pragma once
// The undo and redo history of rig edits. A structural edit (boards, pedals,
// sections, the pre- and post-board chains) is kept as the whole rig captured
// before it; a knob change as its pair of values. Applying a structural entry
// rebuilds only the boards that differ while the chains are the same, and the
// whole rig otherwise.
//
//   UndoCoordinator history(fuzzmoor);                         // depth 50
//   history.perform("Add Board", [&] { ... fuzzmoor->addBoard() ... });
//   history.recordParameterEdit("Mix", pedal->id(), PedalControlGroup::knob, "Mix", 0.5, 0.8);
//   history.undo();                                            // the knob back at 0.5
//
// The history holds the rig weakly: once the coordinator is gone, perform()
// still runs its edit but records nothing, and undo() and redo() do nothing.
// Failures while applying an entry are logged and never thrown; the entry has
// moved to the other stack all the same. Main thread only.
#include "BrellinFuzzmoor/Session/SessionProperty.h"
#include "BrellinFuzzmoor/State/FuzzmoorState.h"
#include "Platform/Uuid.h"

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace fuzzmoor {

class Fuzzmoor;
class UndoCoordinator;

/// The control list of a pedal that a parameter edit addresses.
enum class PedalControlGroup {
    knob,          // the kind's effect knobs, then "Mix", then "Level"
    advancedKnob,  // advancedKnobs()
    slider,        // effectSliders()
    switch_,       // effectSwitches()
    selector,      // effectSelectors()
};

/// The rig as it was before a structural edit.
struct StructuralEdit {
    std::string label;
    FuzzmoorState state;
    friend bool operator==(const StructuralEdit&, const StructuralEdit&) = default;
};

/// One control of one pedal changed from `oldValue` to `newValue`.
struct ParameterEdit {
    std::string label;
    platform::Uuid pedalID;
    PedalControlGroup group{};
    std::string controlLabel;
    double oldValue{};
    double newValue{};
    friend bool operator==(const ParameterEdit&, const ParameterEdit&) = default;
};

class UndoEntry : public std::variant<StructuralEdit, ParameterEdit> {
public:
    using std::variant<StructuralEdit, ParameterEdit>::variant;
    /// The caller's text for the edit.
    const std::string& label() const;
};

class UndoCoordinator {
public:
    static constexpr int defaultDepth = 50;

    /// Both stacks empty; a depth below 1 keeps one entry per stack.
    explicit UndoCoordinator(std::weak_ptr<Fuzzmoor> fuzzmoor, int depth = defaultDepth);
    UndoCoordinator(const UndoCoordinator&) = delete;
    UndoCoordinator& operator=(const UndoCoordinator&) = delete;

    int depth() const { return _depth; }
    /// Oldest first; the last entry is the next one to undo.
    const std::vector<UndoEntry>& undoStack() const { return _undoStack; }
    /// Oldest first; the last entry is the next one to redo.
    const std::vector<UndoEntry>& redoStack() const { return _redoStack; }

    // Refreshed after every change of the stacks; each tells its observers
    // only when its value changes.
    template <typename T>
    using Derived = SessionProperty<T, platform::ChangeRule::whenUnequal, UndoCoordinator>;
    Derived<bool> canUndo{false};
    Derived<bool> canRedo{false};
    Derived<std::optional<std::string>> undoActionLabel;
    Derived<std::optional<std::string>> redoActionLabel;

    /// Runs `edit` and returns its result. When it changed the rig's content
    /// (anything but the input source and the channel counts), the rig from
    /// before is recorded under `label` and the redo stack is emptied. A
    /// throwing edit records nothing; its error passes on.
    template <typename Edit>
    std::invoke_result_t<Edit&> perform(std::string label, Edit&& edit) {
        std::optional<FuzzmoorState> before = captureBefore();
        if constexpr (std::is_void_v<std::invoke_result_t<Edit&>>) {
            edit();
            recordIfChanged(std::move(label), std::move(before));
        } else {
            std::invoke_result_t<Edit&> result = edit();
            recordIfChanged(std::move(label), std::move(before));
            return result;
        }
    }

    /// A finished control change; equal values record nothing.
    void recordParameterEdit(std::string label, platform::Uuid pedalID, PedalControlGroup group,
                             std::string controlLabel, double oldValue, double newValue);

    /// Undoes one entry; nothing when the stack is empty or the rig is gone.
    void undo();
    /// Redoes one entry; nothing when the stack is empty or the rig is gone.
    void redo();
    /// Empties both stacks.
    void clear();

private:
    enum class Direction { undo, redo };

    std::optional<FuzzmoorState> captureBefore() const;
    void recordIfChanged(std::string label, std::optional<FuzzmoorState> before);
    void step(Direction direction);
    void push(std::vector<UndoEntry>& stack, UndoEntry entry);
    void refresh();

    std::weak_ptr<Fuzzmoor> _fuzzmoor;
    int _depth;
    std::vector<UndoEntry> _undoStack;
    std::vector<UndoEntry> _redoStack;
};

}  // namespace fuzzmoor
