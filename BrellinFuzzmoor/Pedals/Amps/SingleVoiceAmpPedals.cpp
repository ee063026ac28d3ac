/*
 * Holds five amps that share no family: each sets its starting values, lists its panel entries and
 * overrides the hooks where its sound departs from the common amp chain. Controls reach the
 * filters, limiter, tremolo and delay as nodes, so the switches here change an amount and leave
 * the graph's structure alone. Effects that are switched off therefore stay in the path at a
 * neutral setting, and that neutral value is what a maintainer has to preserve.
 */
#include "BrellinFuzzmoor/Pedals/Amps/SingleVoiceAmpPedals.h"

#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinSynth/Generators/Delays/DelayLine.h"
#include "BrellinSynth/Generators/Dynamics/LookAheadLimiter.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"

using namespace brellin;

namespace fuzzmoor {

namespace {

// For on/off switches that act through their node. It sets no rebuild flag, so a switch that is
// read while the graph is being built needs its own PedalSwitch entry.
PedalSwitch plainSwitch(const std::string& label, const brellin::UIParam& param) {
    return PedalSwitch({.label = label, .node = param.node(), .options = AmpVoicePedal::offOnOptions()});
}

}  // namespace

// ---- Anaheim ----------------------------------------------------------------------

AnaheimAmpPedal::AnaheimAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::anaheim.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(4.23);
    cab.set(0.0);
}

std::string AnaheimAmpPedal::summaryText() const {
    return "American hybrid combo — solid-state-flavoured clean, huge headroom, Bright / Deep / Limiter.";
}

// The three switches reach different points of the chain: Bright shapes the input, Limiter the
// onboard effects, and Deep the voicing.
std::vector<PedalSwitch> AnaheimAmpPedal::effectSwitches() const {
    return {plainSwitch("Bright", bright), plainSwitch("Deep", deep), plainSwitch("Limiter", limiter)};
}

ValidGeneratorInput AnaheimAmpPedal::inputShaping(const ValidGeneratorInput& input) {
    return switchedShelf(input,
                         {.toggle = bright.node(), .freqHz = brightFreqHz, .gainDb = brightMaxGainDb, .slope = brightSlope});
}

// Replaces the base preamp so that the triode runs at this model's own bias. The Gain dial still
// has to pass through the shared taper, or the same dial position would mean a different drive
// here than on the other amps.
ValidGeneratorInput AnaheimAmpPedal::preampStage(const ValidGeneratorInput& input) {
    return std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = input,
        .drive = taperedDrive(gain.node()),
        .bias = ssPreampBias,
        .oversample = preampOversample,
    });
}

ValidGeneratorInput AnaheimAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    // Named fields: the limiter's release and look-ahead are both seconds, and
    // swapped they would still build (a 50 ms look-ahead, a 5 ms release).
    auto ceiling = LinLin::Audio::make({.in = limiter.node(),
                                        .inLo = switchOffValue,
                                        .inHi = switchOnValue,
                                        .outLo = limiterOffCeiling,
                                        .outHi = limiterOnCeiling});
    // The limiter stays in the path with the switch off; the switch only moves its ceiling between
    // the off and on values. The look-ahead delay is thus the same in both positions, and
    // switching causes no jump in time.
    return std::make_shared<LookAheadLimiter>(LookAheadLimiter::Parameters{
        .in = input,
        .maxAmp = ceiling,
        .releaseTime = limiterRelease,
        .lookAhead = limiterLookAhead,
        .sampleRate = sampleRate(),
    });
}

// The switch multiplies the shelf's gain in decibels, so Off gives 0 dB, which is a flat response,
// and On gives the full deepMaxGainDb. The filter itself is never removed.
ValidGeneratorInput AnaheimAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return std::make_shared<RBJLowShelf::Audio>(RBJLowShelf::Parameters{
        .input = input,
        .freq = deepFreqHz,
        .gain = deep.node() * deepMaxGainDb,
        .slope = deepSlope,
    });
}

// ---- California -------------------------------------------------------------------

CaliforniaAmpPedal::CaliforniaAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::california.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.08);
}

std::string CaliforniaAmpPedal::summaryText() const {
    return "American clean — scooped mids, glassy top, with a Bright sparkle shelf.";
}

// Bright is a continuous knob on this amp, not a switch on the input as it is on the Anaheim.
std::vector<PedalKnob> CaliforniaAmpPedal::signatureKnobs() const {
    return {{"Bright", bright.node(), signatureRange}};
}

// The shelf belongs to the voicing after the power amp, so turning it up does not push the power
// amp harder, as an input shelf would. The gain range starts at 0.0, so the knob's low end leaves
// the signal flat.
ValidGeneratorInput CaliforniaAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    return knobShelf(input, {.kind = KnobShelf::Kind::high,
                             .knob = bright.node(),
                             .freqHz = brightFreqHz,
                             .gainDb = {0.0, brightMaxGainDb},
                             .slope = shelfSlope});
}

// ---- Citrus -----------------------------------------------------------------------

CitrusAmpPedal::CitrusAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::citrus.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // Starts well above the clean models here, 6.27 against 4.23 and 5.08, which suits its crunch.
    gain.set(6.27);
    cab.set(1.0);
}

std::string CitrusAmpPedal::summaryText() const {
    return "British mid-forward crunch with a single Shape control (dark ↔ bright top end).";
}

std::vector<PedalKnob> CitrusAmpPedal::signatureKnobs() const { return {{"Shape", shape.node(), signatureRange}}; }

// Two filters in series: a fixed mid bump that no control reaches, then the shelf that Shape
// moves. The shelf must take the bump as its input; given the raw input it would drop the mid
// emphasis from the sound.
ValidGeneratorInput CitrusAmpPedal::shapeVoice(const ValidGeneratorInput& input) {
    auto bump = std::make_shared<RBJPeakingEQ::Audio>(
        RBJPeakingEQ::Parameters{.input = input, .freq = midFreqHz, .gain = midBumpDb, .q = midQ});
    // Unlike the California's shelf, the low end of the knob has its own gain constant instead of
    // 0 dB, so Shape at 0 is a voicing of its own and not a bypass.
    return knobShelf(bump, {.kind = KnobShelf::Kind::high,
                            .knob = shape.node(),
                            .freqHz = shapeFreqHz,
                            .gainDb = {shapeMinDb, shapeMaxDb},
                            .slope = shapeSlope});
}

// ---- Magna Vibrato ----------------------------------------------------------------

MagnaVibratoAmpPedal::MagnaVibratoAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::magnaVibrato.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    gain.set(5.08);
}

std::string MagnaVibratoAmpPedal::summaryText() const {
    return "American clean combo with true pitch vibrato (a swept delay, not tremolo).";
}

std::vector<PedalKnob> MagnaVibratoAmpPedal::signatureKnobs() const {
    return {{"Speed", speed.node(), speedRange}, {"Depth", depth.node(), depthRange}};
}

// Off takes the sweep to zero and leaves the delay line in place, so no rebuild is needed.
std::vector<PedalSwitch> MagnaVibratoAmpPedal::effectSwitches() const {
    return {plainSwitch("Vibrato", vibratoEnabled)};
}

// Pitch bends while the delay time is changing, so a sine on the delay gives vibrato. The bend
// peaks at 2 pi * speed * sweep: a 1 ms sweep at 5 Hz, for instance, gives about 3 percent,
// roughly half a semitone. Raising Speed therefore deepens the bend as well.
ValidGeneratorInput MagnaVibratoAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    // Depth 0 or the switch off makes this product 0, and the delay then rests at baseDelaySeconds
    // with the pitch unchanged. When changing the constants, keep the base delay at least as long
    // as the largest sweep, so the time never goes negative, and their sum within maxDelaySeconds.
    const auto sweep = depth.node() * vibratoEnabled.node() * maxSweepSeconds;
    auto delayTime = std::make_shared<OscSin::Audio>(OscSin::Parameters{
        .freq = speed.node(),
        .phase = 0.0,
        .interpolation = TableInterpolation::linear,
        .mul = sweep,
        .add = baseDelaySeconds,
    });
    // Named fields: the delay and the line's length are both seconds.
    return std::make_shared<DelayLine>(DelayLine::Parameters{
        .input = input,
        .delay = delayTime,
        .maxDelay = maxDelaySeconds,
        .sampleRate = sampleRate(),
        .interpolation = DelayInterpolation::linear,
    });
}

// ---- Sixties Combo ----------------------------------------------------------------

SixtiesComboAmpPedal::SixtiesComboAmpPedal(int inputBus, int outputBus)
    : AmpVoicePedal({.name = PedalType::sixtiesCombo.rawValue(), .inputBus = inputBus, .outputBus = outputBus}) {
    // The highest starting gain of the five amps here, for the early breakup that the summary
    // promises.
    gain.set(6.72);
    cab.set(2.0);
}

std::string SixtiesComboAmpPedal::summaryText() const {
    return "American '60s grit combo — early-breakup with onboard tremolo.";
}

std::vector<PedalKnob> SixtiesComboAmpPedal::signatureKnobs() const {
    return {{"Speed", speed.node(), speedRange}, {"Intensity", intensity.node(), intensityRange}};
}

std::vector<PedalSwitch> SixtiesComboAmpPedal::effectSwitches() const {
    return {plainSwitch("Tremolo", tremoloEnabled)};
}

// The switch and Intensity both have to be up for any movement; with either at 0 the level holds
// steady.
ValidGeneratorInput SixtiesComboAmpPedal::onboardEffects(const ValidGeneratorInput& input) {
    return ampTremolo(input, {.speedHz = speed.node(), .intensity = intensity.node(), .enabled = tremoloEnabled.node()});
}

}  // namespace fuzzmoor
