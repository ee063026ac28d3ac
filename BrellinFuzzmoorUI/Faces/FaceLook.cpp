/*
 * Gives a pedal face its colour by looking up a display name in a fixed table, and flips two-state
 * parameters between 0 and 1. The table is constant and the lookup returns a copy, so callers
 * share nothing that can change. The flip is split in two: toggledValue is the bare rule, and
 * toggleNode applies it to a parameter node.
 */
#include "BrellinFuzzmoorUI/Faces/FaceLook.h"

#include "BrellinSynth/Engine/Parameters/UIParamNode.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace fuzzmoor::ui {
namespace {

// Kinds not listed (the loopers, the pitch kinds, the later delays and
// reverbs among them) wear the default grey.
constexpr std::pair<std::string_view, FaceColor> faceColors[] = {
    {"California", {0.2, 0.28, 0.34}},
    {"British", {0.3, 0.16, 0.1}},
    {"British Plexi", {0.34, 0.2, 0.1}},
    {"British JTM", {0.36, 0.24, 0.12}},
    {"British Bluesbreaker", {0.28, 0.22, 0.12}},
    {"British Master", {0.26, 0.14, 0.09}},
    {"British Dual", {0.24, 0.13, 0.11}},
    {"Boutique Lead", {0.28, 0.12, 0.16}},
    {"Boutique OD", {0.3, 0.2, 0.1}},
    {"Cali Hi-Gain", {0.16, 0.16, 0.18}},
    {"Command", {0.2, 0.22, 0.16}},
    {"Citrus", {0.85, 0.5, 0.1}},
    {"Sixties Combo", {0.42, 0.3, 0.16}},
    {"Magna Vibrato", {0.34, 0.26, 0.44}},
    {"Anaheim", {0.24, 0.3, 0.32}},
    {"Modern High-Gain", {0.12, 0.12, 0.14}},
    {"Chime", {0.16, 0.24, 0.22}},
    {"Chime 15", {0.18, 0.28, 0.22}},
    {"Chime Normal", {0.2, 0.26, 0.2}},
    {"Chime Baby", {0.22, 0.3, 0.24}},
    {"Fullerton Reverb", {0.15, 0.22, 0.3}},
    {"Fullerton Deluxe", {0.17, 0.2, 0.26}},
    {"Fullerton Ivy League", {0.19, 0.19, 0.23}},
    {"Fullerton Drive", {0.22, 0.18, 0.24}},
    {"Jazz Clean", {0.14, 0.3, 0.34}},
    {"Chime Top Boost", {0.2, 0.32, 0.2}},
    {"Neural Amp", {0.22, 0.16, 0.3}},
    {"Overdrive", {0.85, 0.42, 0.08}},
    {"Distortion", {0.8, 0.26, 0.12}},
    {"Delay", {0.1, 0.55, 0.55}},
    {"Reverb", {0.3, 0.18, 0.65}},
    {"Shimmer Reverb", {0.46, 0.52, 0.78}},
    {"Plate Reverb", {0.26, 0.3, 0.6}},
    {"Room Reverb", {0.24, 0.4, 0.66}},
    {"Spring Reverb", {0.2, 0.46, 0.64}},
    {"Modulation", {0.12, 0.58, 0.22}},
    {"Fuzz", {0.55, 0.1, 0.1}},
    {"Sustain Fuzz", {0.72, 0.24, 0.1}},
    {"Tremolo", {0.2, 0.38, 0.72}},
    {"Phaser", {0.6, 0.22, 0.62}},
    {"Vibe", {0.28, 0.2, 0.62}},
    {"Compressor", {0.18, 0.42, 0.32}},
    {"Mutant", {0.7, 0.12, 0.48}},
    {"Auto-Wah", {0.8, 0.62, 0.1}},
    {"Wah", {0.72, 0.5, 0.06}},
    {"Volume", {0.3, 0.3, 0.34}},
    {"Feedback Delay", {0.48, 0.3, 0.14}},
    {"Multi-Tap Delay", {0.08, 0.48, 0.68}},
    {"Reverse Delay", {0.1, 0.44, 0.6}},
    {"Limiter", {0.62, 0.16, 0.2}},
    {"Noise Gate", {0.24, 0.26, 0.3}},
    {"Graphic EQ", {0.14, 0.4, 0.5}},
    {"Cabinet", {0.5, 0.36, 0.18}},
    {"Chorus", {0.16, 0.5, 0.64}},
    {"Flanger", {0.28, 0.52, 0.78}},
    {"Vibrato", {0.42, 0.3, 0.7}},
    {"Rotary", {0.45, 0.34, 0.2}},
    {"Sustainer", {0.22, 0.46, 0.3}},
    {"Ring Modulator", {0.64, 0.3, 0.1}},
    {"Diffuser", {0.34, 0.3, 0.62}},
    {"Harmonizer", {0.52, 0.2, 0.4}},
    {"Bitcrusher", {0.3, 0.34, 0.4}},
    {"Granulator", {0.2, 0.55, 0.5}},
    {"Auto Granulator", {0.24, 0.5, 0.56}},
};

}  // namespace

// Goes through the table from the top and compares whole strings, so "Chime 15" is never taken for
// "Chime", and the order of rows matters only if a name were listed twice. "delay" in lower case
// matches no row and gets the default grey.
FaceColor pedalFaceColor(std::string_view displayName) {
    const auto found = std::find_if(std::begin(faceColors), std::end(faceColors),
                                    [displayName](const auto& row) { return row.first == displayName; });
    // The end test has to come before the row is read, since the end iterator points at no row.
    return found == std::end(faceColors) ? defaultFaceColor : found->second;
}

// Any value lands on an end of the range: 0.3 becomes 1 and 0.7 becomes 0. Flipping twice
// therefore gives 0 or 1 and does not bring back a value in between.
double toggledValue(double value) { return value < 0.5 ? 1.0 : 0.0; }

// The new value comes from what the node holds at the moment of the call, not from what a button
// last showed.
void toggleNode(brellin::UIParamNode& node) { node.update(toggledValue(node.value())); }

}  // namespace fuzzmoor::ui
