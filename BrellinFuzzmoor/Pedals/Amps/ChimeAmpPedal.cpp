/*
 * Gives the chime amps their starting values, panel entries and sound hooks. The constructors
 * write initial values once the base and its parameters exist, while the hooks return graph nodes
 * wired to live parameter nodes, so a turned knob acts on the running graph. The Chime variants
 * inherit their knobs and voicing and differ here in initial values and summary. Top Boost stands
 * on the shared amp base instead, and meets the others in one helper that builds the Cut low-pass.
 */
#include "BrellinFuzzmoor/Pedals/Amps/ChimeAmpPedal.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Math/LinLin.h"

using namespace brellin;

namespace fuzzmoor {

namespace {

/// The low-pass both chime chains end their voicing with.
ValidGeneratorInput cutFilter(const ValidGeneratorInput& input, const std::shared_ptr<UIParamNode>& cut) {
    // The output range runs downwards, so raising Cut lowers the corner: the default 0.2 gives
    // 9000 - 0.2 * 6500 = 7700 Hz. The limits and the Q are read from ChimeAmpPedal for both
    // chains, so editing them there moves Top Boost as well.
    return std::make_shared<RBJLowPass::Audio>(RBJLowPass::Parameters{
        .input = input,
        .freq = LinLin::Audio::make({.in = cut,
                                     .inLo = 0.0,
                                     .inHi = 1.0,
                                     .outLo = ChimeAmpPedal::cutOpenHz,
                                     .outHi = ChimeAmpPedal::cutDarkHz}),
        .q = ChimeAmpPedal::cutQ,
    });
}

}  // namespace

// ---- Chime and its variants ------------------------------------------------------

ChimeAmpPedal::ChimeAmpPedal(int inputBus, int outputBus)
    : ChimeAmpPedal(Parameters{.name = PedalType::chime.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // The variants go through the protected constructor and skip this body, so a new model has to
    // set its own gain.
    gain.set(5.73);
}

std::string ChimeAmpPedal::summaryText() const {
    return "Chimey top-boost jangle with a Cut control that tames the highs.";
}

std::vector<PedalKnob> ChimeAmpPedal::signatureKnobs() const { return {{"Cut", cut.node(), signatureRange}}; }

ValidGeneratorInput ChimeAmpPedal::shapeVoice(const ValidGeneratorInput& input) { return cutFilter(input, cut.node()); }

ChimeBabyAmpPedal::ChimeBabyAmpPedal(int inputBus, int outputBus)
    : ChimeAmpPedal(Parameters{.name = PedalType::chimeBaby.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Starts at the same gain as the Chime 15; the earlier breakup comes from the fixed power amp
    // drive, 2.5 here against 2.0 there.
    gain.set(6.27);
    cab.set(7.0);
    bass.set(0.4);
}

std::string ChimeBabyAmpPedal::summaryText() const {
    return "Chime-style practice combo — tiny, boxy, earliest-breakup chime with a Cut control.";
}

ChimeFifteenAmpPedal::ChimeFifteenAmpPedal(int inputBus, int outputBus)
    : ChimeAmpPedal(
          Parameters{.name = PedalType::chimeFifteen.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(6.27);
    cab.set(5.0);
}

std::string ChimeFifteenAmpPedal::summaryText() const {
    return "Chime-style 1×12 EL84 combo — chimey but earlier-breakup, with a Cut control.";
}

ChimeNormalAmpPedal::ChimeNormalAmpPedal(int inputBus, int outputBus)
    : ChimeAmpPedal(
          Parameters{.name = PedalType::chimeNormal.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Equal to the Chime's own value, but it has to be repeated because that constructor's body
    // does not run for this model.
    gain.set(5.73);
    cab.set(0.0);
    treble.set(0.5);
    // Replaces the family default of 0.2, which starts the low-pass at 9000 - 0.3 * 6500 = 7050
    // Hz, a little darker than the Chime.
    cut.set(0.3);
}

std::string ChimeNormalAmpPedal::summaryText() const {
    return "Chime Normal channel — warm, round, high-headroom chime with a Cut control.";
}

// ---- Chime Top Boost ---------------------------------------------------------------

ChimeTopBoostAmpPedal::ChimeTopBoostAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::chimeTopBoost.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.73);
    cab.set(5.0);
}

std::string ChimeTopBoostAmpPedal::summaryText() const {
    return "Chimey top-boost jangle — Cut control, tremolo, and a Brilliant switch.";
}

// ChimeAmpPedal marks its knob list final, so a model derived from it could not add Speed and
// Intensity; this one builds the full list itself.
std::vector<PedalKnob> ChimeTopBoostAmpPedal::signatureKnobs() const {
    return {
        {"Cut", cut.node(), cutRange},
        {"Speed", speed.node(), speedRange},
        {"Intensity", intensity.node(), intensityRange},
    };
}

std::vector<PedalSwitch> ChimeTopBoostAmpPedal::effectSwitches() const {
    return {
        PedalSwitch({.label = "Brilliant", .node = brilliant.node(), .options = offOnOptions()}),
        PedalSwitch({.label = "Tremolo", .node = tremoloEnabled.node(), .options = offOnOptions()}),
    };
}

ValidGeneratorInput ChimeTopBoostAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input, {.toggle = brilliant.node(),
                                 .freqHz = brilliantFreqHz,
                                 .gainDb = brilliantMaxGainDb,
                                 .slope = brilliantSlope});
}

// Intensity starts at 0, so the tremolo is inaudible at first even though its switch starts on.
ValidGeneratorInput ChimeTopBoostAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    return ampTremolo(input, {.speedHz = speed.node(), .intensity = intensity.node(), .enabled = tremoloEnabled.node()});
}

ValidGeneratorInput ChimeTopBoostAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return cutFilter(input, cut.node());
}

}  // namespace fuzzmoor
