#pragma once
// The resonator's face inside its frame, its controls arranged by their
// labels: the name plate; the tuning row ("Root" as a selector, or without
// it the "Tune" knob, then "Sustain" and "Tone"); the switch row; the
// voicing row ("Voicing" as a selector, "Sensitivity"); the general
// footswitch row; the mapping strip. Controls with other labels are not on
// the face. Its knobs are the general face's (a tempo-sync knob where the
// kind's parameter follows the tempo), its selectors rebuild the pedal as
// their descriptors say. A row spaced 24 that would not fit the face is
// spaced 10, as a full row of knobs is.
namespace fuzzmoor::ui {

class FaceContentKit;

/// Fills the kit's content with the resonator's face.
void buildResonatorFaceContent(FaceContentKit& kit);

}  // namespace fuzzmoor::ui
