#pragma once
// The geometry of a pedal face that needs no widget: how wide a face is,
// how its knobs fall into rows, and whether a lone selector stands beside
// the footswitch. Every number is in pixels, one point of the design each.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor {
class Pedal;
}

namespace fuzzmoor::ui {

/// Padding on every side of a face's content.
inline constexpr int facePadding = 14;
/// The width every face knob takes in its row.
inline constexpr int faceKnobWidth = 68;
/// Between the knobs of a full row, and of a row that holds fewer.
inline constexpr int fullKnobRowSpacing = 10;
inline constexpr int shortKnobRowSpacing = 24;
/// A looper's face per width unit.
inline constexpr int looperUnitWidth = 220;

/// What a face's width is decided by.
struct FaceFacts {
    int widthUnits = 1;
    /// Selectors in the selector row: none when the only one stands beside the footswitch.
    int shownSelectors = 0;
    int switches = 0;
    int sliders = 0;
    bool looper = false;
    friend bool operator==(const FaceFacts&, const FaceFacts&) = default;
};

/// Knobs per full row: 4 for a face of two units or more, else 3.
int faceColumns(int widthUnits);
/// The face's fixed width, its padding included.
int faceWidth(const FaceFacts& facts);
/// A face without a Mix knob shows its one selector, when it has exactly
/// one, at the right of the footswitch in the Mix knob's place.
bool hasInlineSelector(bool showsMixControl, int selectorCount);
/// The facts of `pedal` as its lists read now.
FaceFacts faceFactsOf(const Pedal& pedal);

/// How many knobs each row holds: full rows of `columns`, the rest last.
std::vector<int> knobRowSizes(int knobCount, int columns);
/// A full row is spaced tighter than a short one.
int knobRowSpacing(int rowSize, int columns);

// ---- The looper's face -------------------------------------------------------------

/// The column of the timeline, the switch row and the last button: fixed.
inline constexpr int looperTimelineColumnWidth = 200;
/// Between the timeline column, the knob column and the transport grid.
inline constexpr int looperColumnSpacing = 18;
/// Knobs per row of the knob column, and buttons per row of the grid.
inline constexpr int looperKnobColumns = 2;
inline constexpr int looperGridColumns = 2;

/// The order of the transport grid over the labels of its buttons (the
/// pedal's buttons without the last): first the first button labelled
/// exactly "Loop", "Reverse", "Stop" and "Cue Stop", in that order, each
/// when present; then every button with none of those labels, in the
/// pedal's order. A later button with one of the four labels is left out.
std::vector<std::size_t> looperGridOrder(const std::vector<std::string>& labels);

/// Where a looper face puts the buttons of `labels` (all of the pedal's, in
/// its order): the last alone under the timeline, the others in the grid in
/// looperGridOrder. Indices into `labels`.
struct LooperButtonPlan {
    std::optional<std::size_t> underTimeline;
    std::vector<std::size_t> grid;
    friend bool operator==(const LooperButtonPlan&, const LooperButtonPlan&) = default;
};
LooperButtonPlan looperButtonPlan(const std::vector<std::string>& labels);

// ---- The resonator's face -----------------------------------------------------------

/// Which of a resonator's controls its rows show, by exact label, the first
/// of a label winning: the tuning row is the "Root" selector (or, without
/// one, the "Tune" knob), "Sustain" and "Tone"; the voicing row the
/// "Voicing" selector and the "Sensitivity" knob. Indices into the pedal's
/// knob and selector lists; any other control is not on the face.
struct ResonatorRows {
    std::optional<std::size_t> rootSelector;
    std::optional<std::size_t> tuneKnob;
    std::optional<std::size_t> sustainKnob;
    std::optional<std::size_t> toneKnob;
    std::optional<std::size_t> voicingSelector;
    std::optional<std::size_t> sensitivityKnob;
    friend bool operator==(const ResonatorRows&, const ResonatorRows&) = default;
};
ResonatorRows resonatorRows(const std::vector<std::string>& knobLabels, const std::vector<std::string>& selectorLabels);

}  // namespace fuzzmoor::ui
