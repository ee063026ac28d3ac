#pragma once
// What a view reads from the views around it, handed down by constructor: a
// copy, with a parent's values overridden where a view sets its own (the
// pedal view sets `recordEdit` for everything on its face). Every member has
// a default that makes a view work on its own, outside any window.
//
//   ViewContext context;                        // a control by itself: records nothing
//   context.undo = history;
//   const ViewContext face = context.recordingEditsOf(pedal);
//   PedalSelectorKnobView selector(pedal->effectSelectors().front(), {}, face);
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "BrellinFuzzmoor/State/MIDIMap.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace brellin::ui {
class Presenter;
}

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

struct ViewContext {
    /// A finished control edit: the control's group and label, its value
    /// before and after. Main thread.
    using RecordEdit = std::function<void(PedalControlGroup group, const std::string& controlLabel, double oldValue,
                                          double newValue)>;
    /// Rebuilds `pedal`'s board after a change that needs a new graph. True
    /// when the pedal was rebuilt or nothing needed doing; false when the
    /// rebuild failed, so the caller can take its own step back. Main thread.
    using PedalRebuildAction = std::function<bool(const std::shared_ptr<Pedal>& pedal)>;

    RecordEdit recordEdit = [](PedalControlGroup, const std::string&, double, double) {};
    PedalRebuildAction pedalRebuildAction = [](const std::shared_ptr<Pedal>&) { return true; };
    /// The rig's tempo switch: with it off, tempo-dependent switches are dimmed.
    bool tempoEnabled = true;
    /// The bindings shown beside controls; none outside a window that has them.
    std::optional<MIDIMap> controlMappingMap;
    /// The application's undo history, when there is one.
    std::shared_ptr<UndoCoordinator> undo;
    /// Where a view asks the user (a file chooser, say); none: the view
    /// opens its own dialogs over itself. Outlives the views it is handed to.
    brellin::ui::Presenter* presenter = nullptr;

    /// This context with `recordEdit` recording into `undo` as edits of
    /// `pedal`, the control's label doubling as the undo label. Without an
    /// undo history edits go nowhere. Holds the pedal's identity only.
    ViewContext recordingEditsOf(const Pedal& pedal) const;
};

}  // namespace fuzzmoor::ui
