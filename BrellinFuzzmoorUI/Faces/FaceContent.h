#pragma once
// Which content a pedal's face holds inside its frame. A few kinds have a
// face of their own; every other kind, and every subclass of those few, gets
// the general face built from the pedal's control lists. No widget here: the
// mapping strip asks the same question for its looper rows.
namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

enum class FaceContent {
    general,    ///< name plate, control rows, footswitch row, mapping strip
    looper,     ///< the four-track looper's own face
    resonator,  ///< the resonator's own face
};

/// Chosen by the pedal's exact class (a subclass counts as another kind).
FaceContent faceContentOf(const Pedal& pedal);

}  // namespace fuzzmoor::ui
