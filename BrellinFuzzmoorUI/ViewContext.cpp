/*
 * Derives a context whose finished control edits are recorded in the undo history under one
 * pedal's id.
 */
#include "BrellinFuzzmoorUI/ViewContext.h"

#include "BrellinFuzzmoor/Pedals/Pedal.h"

#include <utility>

namespace fuzzmoor::ui {

ViewContext ViewContext::recordingEditsOf(const Pedal& pedal) const {
    ViewContext face = *this;
    // Captures the history pointer and the id rather than this context or the pedal, so the
    // callback does not depend on either staying alive.
    face.recordEdit = [undo = undo, id = pedal.id()](PedalControlGroup group, const std::string& controlLabel,
                                                    double oldValue, double newValue) {
        if (undo) undo->recordParameterEdit(controlLabel, id, group, controlLabel, oldValue, newValue);
    };
    return face;
}

}  // namespace fuzzmoor::ui
