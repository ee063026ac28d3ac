// The starter rigs. Rigs 1 to 17 are one board each, written as the pedal
// kinds in chain order with the controls each sets, by the name the kind
// registers its live parameter under; every other control keeps the kind's
// default. Rig 18 is a whole two-board state, its values by position in each
// kind's control lists, as a saved rig holds them.
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigCatalogue.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigError.h"
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigID.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzzmoor {
namespace {

// The name is a view, not a copy, and recipes run long after the catalogue is built. Give it
// string literals only, whose text lasts as long as the program; a view of a temporary string
// would dangle.
struct ControlValue {
    std::string_view name;
    double value;
};

// The order of the controls is the order in which they are set. The type is a view as well, under
// the same rule as a control's name.
struct PedalRecipe {
    std::string_view type;
    std::vector<ControlValue> controls;
};

// Looks a control up by its registered name, compared exactly, not by its knob label: the Spring
// Reverb's "damp" is found, its label "Damp" is not. The result points into the pedal and must not
// outlive it. Null means that no such live parameter exists.
brellin::UIParam* liveParameter(Pedal& pedal, std::string_view name) {
    for (brellin::ParameterMember* member : pedal.parameterMembers())
        if (member->registeredName() == name)
            if (auto* parameter = dynamic_cast<brellin::UIParam*>(member)) return parameter;
    return nullptr;
}

/// Each pedal made as the registry makes its kind (so the kind's defaults and
/// its maker's own settings apply), its listed controls set through their
/// setters, then appended; the first failure is passed on.
std::function<void(Fuzzmoor&, PedalBoard&)> boardOf(std::vector<PedalRecipe> pedals) {
    // The recipe list is moved into the closure and only read there, so the function can run
    // repeatedly, making new pedals on each run. Nothing is looked up until then: a misspelt kind
    // or control throws when the rig is built, not when the catalogue is made.
    return [pedals = std::move(pedals)](Fuzzmoor&, PedalBoard& board) {
        for (const PedalRecipe& recipe : pedals) {
            const std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(recipe.type);
            if (!pedal) throw FuzzmoorError::unknownPedalType(std::string(recipe.type));
            for (const ControlValue& control : recipe.controls) {
                brellin::UIParam* parameter = liveParameter(*pedal, control.name);
                // A wrong control name stops the recipe. Pedals added before that point stay on
                // the board, so after a throw the caller holds a partly filled board.
                if (parameter == nullptr)
                    throw FactoryRigError::unknownControl(std::string(recipe.type), std::string(control.name));
                parameter->set(control.value);
            }
            // Added only once its controls are set, so a pedal whose settings fail never joins the
            // board. The order of these calls is the chain order.
            board.add(pedal);
        }
    };
}

// The key goes to factoryRigID and the name is what the library shows, so the two may differ. Note
// the argument order: here the category comes before the blurb, while FactoryRig::singleBoard
// takes the blurb first.
FactoryRig boardRig(std::string_view key, std::string name, FactoryRigCategory category, std::string blurb,
                    std::vector<PedalRecipe> pedals) {
    return FactoryRig::singleBoard(factoryRigID(key), std::move(name), std::move(blurb), category,
                                   boardOf(std::move(pedals)));
}

// ---- Rig 18 ---------------------------------------------------------------------

struct PedalValues {
    // Must be a kind's registered name, as in the board recipes, though here it is only copied
    // into the record and not looked up.
    std::string_view type;
    // For the Overdrive, {5, 4200, 1, 1} reads as drive 5, tone 4200, Mix 1, Level 1. The Graphic
    // EQ has {1, 1}, just Mix and Level, since its bands are sliders.
    std::vector<double> knobs;  // the kind's knobs, then Mix, then Level
    // The empty defaults here and below let an entry name only the lists it needs; those left out
    // are saved as empty lists.
    std::vector<double> switches = {};
    std::vector<double> sliders = {};
    std::vector<double> selectors = {};
    std::vector<double> advanced = {};
};

// Turns the compact rows into saved pedal records. Board and pedal ids are drawn at random on each
// call, so two calls with the same rows give states that differ in their ids. No pedal gets a
// tempo-sync setting or a resource path.
BoardState boardState(std::string label, const std::vector<PedalValues>& pedals) {
    std::vector<PedalState> records;
    for (const PedalValues& values : pedals)
        records.push_back(PedalState{
            .id = platform::Uuid::random(),
            .type = std::string(values.type),
            .knobValues = values.knobs,
            .switchValues = values.switches,
            .sliderValues = values.sliders,
            .selectorValues = values.selectors,
            .advancedValues = values.advanced,
            .bypass = 0.0,
            .tempoSync = std::nullopt,
            .resourcePath = std::nullopt,
        });
    return BoardState::fromPedals(platform::Uuid::random(), std::move(label), records);
}

// Since values are matched by position, adding or reordering controls in one of these kinds means
// editing the numbers here too. Unlike a wrong name in a board recipe, a shifted number is not
// noticed in this function.
FuzzmoorState dualmereSplit() {
    FuzzmoorState state;
    state.version = 1;
    // The blurb speaks of Board 1 and Board 2, so this order and the two labels must stay in step
    // with it.
    state.boards = {
        boardState("Board 1",
                   {
                       {.type = "Bass Octaver", .knobs = {0.5, 0, 1, 1, 1}, .switches = {1}},
                       {.type = "Mutant", .knobs = {2.5, 4.45515625, 1, 1}, .switches = {1, 0}},
                       {.type = "Overdrive", .knobs = {5, 4200, 1, 1}},
                       {.type = "Graphic EQ",
                        .knobs = {1, 1},
                        .sliders = {-4.7786931818181815, -2.214204545454546, 1.552840909090909, 1.8536931818181799,
                                    -3.3426136363636374, -0.45852272727272947}},
                       {.type = "Phaser", .knobs = {0.4, 0.4, 0.5, 1}},
                       {.type = "Delay", .knobs = {0.35, 1.8, 0.35, 1}},
                       {.type = "Fullerton Reverb",
                        .knobs = {2.5505078125, 0.5, 0.5, 0.6, 0.25, 4, 0, 1, 1},
                        .switches = {0, 1, 0},
                        .selectors = {4},
                        .advanced = {0, 0.5, 0}},
                   }),
        boardState("Board 2",
                   {
                       {.type = "Overdrive", .knobs = {6.54533203125, 4000, 1, 1}},
                       {.type = "Graphic EQ",
                        .knobs = {1, 1},
                        .sliders = {2.957386363636365, 0, 2.7741477272727266, 1.940624999999999, -0.6767045454545446,
                                    0}},
                       {.type = "Compressor", .knobs = {2, -16, 3, 1, 1}, .switches = {0}},
                       {.type = "Fullerton Reverb",
                        .knobs = {5.08, 0.5, 0.5, 0.6, 0.13624999999999998, 4, 0, 1, 1},
                        .switches = {0, 1, 0},
                        .selectors = {4},
                        .advanced = {0, 0.5, 0}},
                   }),
    };
    // No pedal above carries a sync setting, so the Delay's 0.35 is a stored number and not worked
    // out from this tempo, at which a quarter note lasts 0.5 seconds.
    state.bpm = 120.0;
    state.tempoEnabled = true;
    return state;
}

}  // namespace

// Builds a new list on each call. For the single-board rigs this only stores closures, with no
// pedal made yet; the last rig's state is built on the spot.
std::vector<FactoryRig> makeFactoryRigCatalogue() {
    using C = FactoryRigCategory;
    std::vector<FactoryRig> rigs;
    // Key and shown name differ here, "Glide Wall" against "90s Glide Wall". Rewording the name
    // leaves the key, and so the input to the id, alone.
    rigs.push_back(boardRig(
        "Glide Wall", "90s Glide Wall", C::fuzzmoorWalls,
        "A dense, saturated fuzz wall with reverse swells blooming around it. Hold big open chords and let the "
        "reverse delay and plate wash carry them \u2014 early-'90s British fuzzmoor territory.",
        {
            {"Fuzz", {{"fuzz", 42}, {"tone", 2600}}},
            {"Chime Top Boost",
             {{"gain", 6.5}, {"bass", 0.6}, {"mid", 0.4}, {"treble", 0.7}, {"cut", 0.3}, {"brilliant", 1}}},
            {"Reverse Delay", {{"time", 0.45}, {"feedback", 0.4}}},
            {"Plate Reverb", {{"decay", 0.8}, {"tone", 0.7}, {"damp", 0.25}, {"mod", 0.7}}},
        }));
    // The amp's own reverb and vibrato are switched off, leaving the space to the Shimmer Reverb.
    // Of that pedal's four values only size departs from the default, 0.09 against 0.06; the
    // others are written out, so a changed default would not alter this rig.
    rigs.push_back(boardRig(
        "Chorus Cathedral", "Dreampop Chorus Cathedral", C::dreamPop,
        "Glassy clean chorus into cascading delay and octave-up shimmer \u2014 lush and weightless. Play slow "
        "arpeggios and let every note ring into the next.",
        {
            {"Compressor", {{"inputGain", 3}, {"threshold", -18}, {"ratio", 3}}},
            {"Fullerton Reverb",
             {{"gain", 3.5}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.6}, {"reverbEnabled", 0}, {"vibratoEnabled", 0}}},
            {"Chorus", {{"rate", 0.5}, {"depth", 0.005}}},
            {"Delay", {{"time", 0.4}, {"feedback", 1.5}}},
            {"Shimmer Reverb", {{"size", 0.09}, {"decay", 0.5}, {"shimmer", 0.25}, {"damp", 0.5}}},
        }));
    // The wah comes before the fuzz because its envelope follows picking strength, which fuzz
    // flattens. The Spring Reverb's tension and damp repeat its defaults, and its mix is not
    // listed, so it stays at the pedal's initial 0.3.
    rigs.push_back(boardRig(
        "Fuzz Wah Classic", "Fuzz + Wah Classic", C::classic,
        "Envelope-wah into thick fuzz and a cranked British stack \u2014 an expressive, vocal lead voice with a "
        "touch of spring. Dig in and the wah opens up under your picking.",
        {
            {"Auto-Wah", {{"sensitivity", 2.5}, {"resonance", 4}, {"range", 2600}}},
            {"Fuzz", {{"fuzz", 38}, {"tone", 3200}}},
            {"British Plexi",
             {{"gain", 8}, {"bass", 0.6}, {"mid", 0.6}, {"treble", 0.6}, {"presence", 0.5}, {"bright", 1}}},
            {"Spring Reverb", {{"decay", 1.8}, {"tension", 0.5}, {"damp", 0.3}}},
        }));
    // A quarter at 120 BPM is 60 / 120 = 0.5 seconds, and a dotted eighth is 0.75 of that, hence
    // 0.375. The recipe sets a plain time and no sync, so another tempo needs another number: 0.45
    // at 100 BPM.
    rigs.push_back(boardRig(
        "Dotted Eighth Anthem", "Dotted-Eighth Anthem", C::classic,
        "Chiming overdrive with a dotted-eighth delay that turns single notes into cascading patterns \u2014 "
        "bright, anthemic, arena-sized. Tuned to a dotted eighth at 120 BPM; play on the beat and let the echoes "
        "fill the gaps.",
        {
            {"Overdrive", {{"drive", 5}, {"tone", 4200}}},
            {"Chime Top Boost", {{"gain", 5}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.65}, {"cut", 0.25}}},
            {"Delay", {{"time", 0.375}, {"feedback", 1.6}}},
            {"Plate Reverb", {{"decay", 0.6}, {"tone", 0.8}, {"damp", 0.3}, {"mod", 0.4}}},
        }));
    // Size 0.11 sits just under the shimmer pedal's upper limit of 0.12, so there is little room
    // to enlarge it. Shimmer is set to 0.2, below its default of 0.25.
    rigs.push_back(boardRig(
        "Ambient Shimmer Bed", "Ambient Shimmer Bed", C::ambient,
        "Long feedback echoes wash into octave-up shimmer and a cavernous room \u2014 a slow, evolving bed for "
        "swells and volume-knob fades. Play sparse and let it bloom.",
        {
            {"Compressor", {{"inputGain", 4}, {"threshold", -20}, {"ratio", 4}}},
            {"Feedback Delay", {{"time", 0.6}, {"feedback", 5}, {"tone", 3500}}},
            {"Shimmer Reverb", {{"size", 0.11}, {"decay", 0.6}, {"shimmer", 0.2}, {"damp", 0.5}}},
            {"Room Reverb", {{"size", 60}, {"decay", 8}, {"damp", 0.5}, {"tail", 0.7}}},
        }));
    // Two reverbs run in series here: the amp's own, switched on at 0.5, and the separate spring
    // pedal. The amp's vibrato is off because the Tremolo at the head of the chain supplies the
    // pulse.
    rigs.push_back(boardRig(
        "Spring Reverb Surf", "Spring-Reverb Surf", C::classic,
        "Drippy spring reverb and throbbing tremolo through a clean Fullerton-style combo \u2014 classic surf "
        "voicing. Stab chords and ride the tremolo.",
        {
            {"Tremolo", {{"rate", 5.5}, {"depth", 0.6}}},
            {"Fullerton Reverb",
             {{"gain", 3.5},
              {"bass", 0.55},
              {"mid", 0.5},
              {"treble", 0.6},
              {"reverb", 0.5},
              {"reverbEnabled", 1},
              {"vibratoEnabled", 0}}},
            {"Spring Reverb", {{"decay", 2.2}, {"tension", 0.6}, {"damp", 0.25}}},
        }));
    // The octaver has to come before the fuzz so that the sub-octave is distorted together with
    // the note. Its mode is a live parameter like the rest, set as a number.
    rigs.push_back(boardRig(
        "Octave Fuzz Lead", "Octave-Fuzz Lead", C::experimental,
        "A sub-octave layered under saturated fuzz for a thick, synth-like lead, pushed through a British "
        "master-volume voice. Single-note lines turn huge.",
        {
            {"Bass Octaver", {{"oct1", 0.8}, {"oct2", 0.2}, {"direct", 0.9}, {"mode", 1}}},
            {"Fuzz", {{"fuzz", 45}, {"tone", 2800}}},
            {"British Master",
             {{"gain", 7}, {"master", 0.5}, {"bass", 0.55}, {"mid", 0.6}, {"treble", 0.55}, {"presence", 0.4}}},
            {"Delay", {{"time", 0.28}, {"feedback", 1.4}}},
        }));
    // The kind "Reverb" is addressed by roomSize and damping, while "Room Reverb" takes size and
    // damp. The names belong to the kind, so swapping one reverb for the other means rewriting its
    // controls as well.
    rigs.push_back(boardRig(
        "Bitcrush Noise Texture", "Bitcrush Noise Texture", C::experimental,
        "Gritty sample-rate crushing into runaway feedback delay and a wide room \u2014 harsh, lo-fi and unstable "
        "in the best way. Made for drones and glitch textures.",
        {
            {"Bitcrusher", {{"crush", 6}, {"bits", 5}, {"tone", 3200}}},
            {"Feedback Delay", {{"time", 0.33}, {"feedback", 4}, {"tone", 2800}}},
            {"Reverb", {{"roomSize", 0.8}, {"damping", 0.4}}},
        }));
    // Only two of the Mutant's controls are set, so its switches keep their defaults, whereas the
    // last rig stores values for both of them. The filter comes first to follow the unprocessed
    // picking.
    rigs.push_back(boardRig(
        "Funk Envelope Clav", "Funk Envelope Clav", C::classic,
        "An envelope filter that opens with your picking, into light grit and a clean amp \u2014 funky and vocal, "
        "the classic auto-wah clav voice. Play staccato and let your dynamics work the filter.",
        {
            {"Mutant", {{"sensitivity", 3}, {"resonance", 6}}},
            {"Overdrive", {{"drive", 3}, {"tone", 4500}}},
            {"Jazz Clean",
             {{"gain", 4}, {"bass", 0.5}, {"mid", 0.6}, {"treble", 0.6}, {"reverb", 0.15}, {"chorusEnabled", 0}}},
        }));
    // The delay time of 0.5 equals a quarter note at 120 BPM. Shimmer decay 0.55 is well inside
    // the pedal's range, which ends at 0.92.
    rigs.push_back(boardRig(
        "Post-Rock Crescendo", "Post-Rock Crescendo", C::ambient,
        "Warm overdrive into a long delay and octave-up shimmer \u2014 a swelling, cinematic post-rock build. "
        "Layer arpeggios and let the wash grow into a crescendo.",
        {
            {"Overdrive", {{"drive", 6}, {"tone", 4000}}},
            {"Delay", {{"time", 0.5}, {"feedback", 2.5}}},
            {"Shimmer Reverb", {{"size", 0.1}, {"decay", 0.55}, {"shimmer", 0.25}, {"damp", 0.5}}},
        }));
    // The spring sound of the blurb is the amp's own reverb, so reverbEnabled must stay 1; there
    // is no Spring Reverb pedal in this chain to replace it.
    rigs.push_back(boardRig(
        "Nashville Clean Comp", "Nashville Clean Comp", C::classic,
        "Squashed clean tone into a short slapback and spring reverb \u2014 bright, snappy and articulate, the "
        "Nashville country voice. Hybrid-pick and let the compressor even it out.",
        {
            {"Compressor", {{"inputGain", 3}, {"threshold", -16}, {"ratio", 4}}},
            {"Fullerton Reverb",
             {{"gain", 3},
              {"bass", 0.5},
              {"mid", 0.55},
              {"treble", 0.65},
              {"reverb", 0.3},
              {"reverbEnabled", 1},
              {"vibratoEnabled", 0}}},
            {"Delay", {{"time", 0.11}, {"feedback", 0.3}}},
        }));
    // The Feedback Delay feeds the spring, so the repeats themselves are reverberated. Spring
    // decay 2.5 is half of the pedal's 5.0 maximum, and damp 0.35 is slightly above its default of
    // 0.3.
    rigs.push_back(boardRig(
        "Dub Delay Throw", "Dub Delay Throw", C::ambient,
        "A long, dark feedback echo washing into deep spring reverb \u2014 the dub delay-throw. Play sparse skanks "
        "and ride the feedback for runaway repeats.",
        {
            {"Compressor", {{"inputGain", 2}, {"threshold", -16}, {"ratio", 3}}},
            {"Feedback Delay", {{"time", 0.45}, {"feedback", 6}, {"tone", 2500}}},
            {"Spring Reverb", {{"decay", 2.5}, {"tension", 0.5}, {"damp", 0.35}}},
        }));
    // The Ring Modulator gets one value and keeps its defaults otherwise. It stands first, so the
    // delay and the reverb repeat the modulated sound.
    rigs.push_back(boardRig(
        "Ring-Mod Texture", "Ring-Mod Texture", C::experimental,
        "Ring modulation into delay and a wide room \u2014 clangorous, inharmonic and otherworldly. Try single "
        "notes and let the metallic overtones ring out.",
        {
            {"Ring Modulator", {{"frequency", 180}}},
            {"Delay", {{"time", 0.3}, {"feedback", 1.8}}},
            {"Reverb", {{"roomSize", 0.75}, {"damping", 0.4}}},
        }));
    // Time 0.09 is the shortest delay in the catalogue, and decay 1.2 the shortest Spring Reverb
    // setting, which keeps the echo tight.
    rigs.push_back(boardRig(
        "Rockabilly Slapback", "Rockabilly Slapback", C::classic,
        "Compressed chime with a tight tape-style slapback and spring \u2014 the rockabilly bounce. Palm-mute and "
        "dig in for the classic '50s snap.",
        {
            {"Compressor", {{"inputGain", 2}, {"threshold", -14}, {"ratio", 3}}},
            {"Chime Top Boost", {{"gain", 4}, {"bass", 0.5}, {"mid", 0.5}, {"treble", 0.65}, {"cut", 0.2}}},
            {"Delay", {{"time", 0.09}, {"feedback", 0.25}}},
            {"Spring Reverb", {{"decay", 1.2}, {"tension", 0.6}, {"damp", 0.3}}},
        }));
    // Here too the key is shorter than the shown name: "Psych Vibe Lead" against "Psychedelic Vibe
    // Lead".
    rigs.push_back(boardRig(
        "Psych Vibe Lead", "Psychedelic Vibe Lead", C::classic,
        "Thick fuzz swirled by a throbbing photocell vibe, into delay and plate \u2014 the late-'60s psychedelic "
        "lead voice. Hold notes and let the vibe pulse underneath.",
        {
            {"Fuzz", {{"fuzz", 30}, {"tone", 3000}}},
            {"Vibe", {{"speed", 2.5}, {"intensity", 0.6}, {"mode", 0}}},
            {"Delay", {{"time", 0.4}, {"feedback", 2}}},
            {"Plate Reverb", {{"decay", 0.6}, {"tone", 0.75}, {"damp", 0.3}, {"mod", 0.5}}},
        }));
    // The blurb's dotted delay is 0.45, a dotted eighth at 100 BPM: 60 / 100 × 0.75. The state is
    // not tied to that tempo.
    rigs.push_back(boardRig(
        "Skyhold Lead", "Skyhold Lead", C::classic,
        "Compressed, mid-scooped sustain fuzz into a dotted delay and octave-up shimmer \u2014 a soaring, singing "
        "lead that holds forever. Bend into long notes and let them bloom.",
        {
            {"Compressor", {{"inputGain", 4}, {"threshold", -18}, {"ratio", 4}}},
            {"Sustain Fuzz", {{"sustain", 14}, {"tone", 3000}, {"scoop", 10}}},
            {"Delay", {{"time", 0.45}, {"feedback", 2.2}}},
            {"Shimmer Reverb", {{"size", 0.09}, {"decay", 0.55}, {"shimmer", 0.25}, {"damp", 0.5}}},
        }));
    // The octaver settings match those of the Octave-Fuzz Lead except for oct2, 0.3 instead of
    // 0.2, which brings up the second octave control.
    rigs.push_back(boardRig(
        "Doom Riff Wall", "Doom Riff Wall", C::experimental,
        "A sub-octave stacked under a huge mid-scooped fuzz, into a cavernous room \u2014 crushing, slow doom. "
        "Down-tune, play half-time and let the low end swallow the room.",
        {
            {"Bass Octaver", {{"oct1", 0.8}, {"oct2", 0.3}, {"direct", 0.9}, {"mode", 1}}},
            {"Sustain Fuzz", {{"sustain", 22}, {"tone", 2200}, {"scoop", 6}}},
            {"Room Reverb", {{"size", 70}, {"decay", 6}, {"damp", 0.55}, {"tail", 0.7}}},
        }));
    // Made from a finished state and not a board recipe, because a single-board recipe fills just
    // one board. The state is computed once, here, so repeated installs from this catalogue object
    // start from the same board and pedal ids.
    rigs.push_back(FactoryRig::state(
        factoryRigID("Dualmere Split"), "Dualmere Clean/Effects Split",
        "Two boards, one selector: Board 1 is an effects/lead chain (octave, envelope filter, overdrive, graphic "
        "EQ, phaser, delay, reverb); Board 2 is a fuller direct voice (overdrive, graphic EQ, compression, "
        "reverb). Use the board Solo / Blend control at the top to switch between them, like an on-board effects "
        "loop. In the spirit of a certain improvising guitarist's late-'80s rig.",
        C::classic, dualmereSplit()));
    return rigs;
}

}  // namespace fuzzmoor
