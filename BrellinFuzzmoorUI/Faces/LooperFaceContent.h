#pragma once
// The four-track looper's face inside its frame: the name plate; three
// columns side by side (spacing 18, top-aligned): the timeline column, 200
// wide (the live timeline, the switch row, and the last button alone:
// "Reset"), the knob column (the kind's knobs two to a row, plain knobs that
// never follow the tempo, over a row of three equal parts: Level, the lamp
// over the bypass footswitch, and an empty part that balances them; no Mix,
// no selector) and the transport grid ("Loop" and "Reverse" over "Stop" and
// "Cue Stop"); then the mapping strip with the looper's own rows. The knob
// column takes its natural width and the grid the rest of the face.
#include <memory>

namespace fuzzmoor::ui {

class FaceContentKit;
class LooperTimelineSource;

/// Fills the kit's content with the looper's face, its timeline reading `timeline`.
void buildLooperFaceContent(FaceContentKit& kit, std::shared_ptr<LooperTimelineSource> timeline);

}  // namespace fuzzmoor::ui
