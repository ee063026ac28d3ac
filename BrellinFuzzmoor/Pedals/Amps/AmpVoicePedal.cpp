/*
 * Builds the audio graph of a guitar amplifier and the controls that steer it. The signal runs
 * through a preamp, a tone stack, a two-sided power stage and a sag stage, then a cabinet
 * convolution and a final limiter, with hooks between the stages where a model can add its own
 * sound. Most knobs enter the graph as nodes, so they act while it runs. The cabinet choice, the
 * sample rate and a second stage's channel are read as plain values during building, so a change
 * to them takes effect at the next build.
 */
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"

#include "BrellinFuzzmoor/Cabinet/CabinetIRFactory.h"
#include "BrellinFuzzmoor/Cabinet/SelectorStop.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/ConvolutionReverb.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Filters/ToneStack.h"
#include "BrellinSynth/Generators/Filters/TriodeStage.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/LinExp.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Oscillators/OscSin.h"
#include "BrellinSynth/Generators/Reverb/SpringReverb.h"

#include <string>

using namespace brellin;

namespace fuzzmoor {

namespace {

/// A 0...1 node onto `range`, per sample, unclamped.
ValidGeneratorInput mapped(const std::shared_ptr<UIParamNode>& node, PedalRange range) {
    // The mapping is a straight line: with a range of -12 to 12, a node at 0.5 gives 0 and one at
    // 0.75 gives 6. A node beyond 0...1 lands outside the range.
    return LinLin::Audio::make({.in = node, .inLo = 0.0, .inHi = 1.0, .outLo = range.lower, .outHi = range.upper});
}

}  // namespace

AmpVoicePedal::AmpVoicePedal(const Parameters& parameters)
    : Pedal({.name = parameters.name,
             .inputBus = parameters.inputBus,
             .outputBus = parameters.outputBus,
             .initialMix = 1.0}) {}

// The list is built on the first call and shared by all amps afterwards, so the returned reference
// stays valid. A cabinet's stop value is its voice index, the number cabinet() later turns back
// into a voice. noCabinetStop has to lie above those indices, because isCabinetBypassed() treats
// that value and anything higher as direct.
const std::vector<PedalSelectorKnob::Stop>& AmpVoicePedal::cabStops() {
    static const std::vector<PedalSelectorKnob::Stop> stops = [] {
        std::vector<PedalSelectorKnob::Stop> list;
        for (const CabinetVoice voice : CabinetVoice::allCases())
            list.push_back({std::string(voice.displayName()), static_cast<double>(voice.index())});
        list.push_back({"None (direct)", static_cast<double>(noCabinetStop)});
        return list;
    }();
    return stops;
}

std::vector<PedalKnob> AmpVoicePedal::effectKnobs() const {
    std::vector<PedalKnob> knobs = {
        {"Gain", gain.node(), gainRange},
        {"Bass", bass.node(), toneRange},
        {"Mid", mid.node(), toneRange},
        {"Treble", treble.node(), toneRange},
    };
    // The model's own knobs follow the four common ones. Their entries are moved from, so
    // signatureKnobs() has to hand out a fresh list on each call.
    for (PedalKnob& knob : signatureKnobs()) knobs.push_back(std::move(knob));
    return knobs;
}

std::vector<PedalSelectorKnob> AmpVoicePedal::effectSelectors() const {
    // The cabinet is chosen while the graph is built, so turning this selector has to rebuild it;
    // the running convolution would otherwise keep its old response.
    return {PedalSelectorKnob({.label = "Cab", .node = cab.node(), .stops = cabStops(), .rebuildsOnChange = true})};
}

std::vector<PedalKnob> AmpVoicePedal::advancedKnobs() const {
    return {
        {"Sag", sag.node(), signatureRange},
        {"Bias", bias.node(), signatureRange},
        {"Bias X", biasX.node(), signatureRange},
    };
}

ValidGeneratorInput AmpVoicePedal::effect(const ValidGeneratorInput& input) {
    // The limiter comes last so that it also bounds peaks raised by the cabinet's convolution, and
    // it stays in place when the cabinet is bypassed.
    return outputLimit(cabinet(preCabinetCore(input)));
}

// ---- The chain -----------------------------------------------------------------

ValidGeneratorInput AmpVoicePedal::shapeVoice(const ValidGeneratorInput& input) { return input; }
ValidGeneratorInput AmpVoicePedal::inputShaping(const ValidGeneratorInput& input) { return input; }
// Like the two hooks above, this passes its input through by default. It sits between tone stack
// and power stage, so effects placed here are driven by the power stage along with the dry sound.
ValidGeneratorInput AmpVoicePedal::onboardEffects(const ValidGeneratorInput& input) { return input; }

ValidGeneratorInput AmpVoicePedal::preampStage(const ValidGeneratorInput& input) {
    return std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = input,
        .drive = taperedDrive(gain.node()),
        .bias = preampBias,
        .oversample = preampOversample,
    });
}

// The taper is exponential: equal turns of the dial multiply the drive by equal factors. With a
// drive range of 1 to 100, the middle of the dial would give 10, not 50.5. Both drive limits must
// therefore be nonzero and of the same sign.
ValidGeneratorInput AmpVoicePedal::taperedDrive(const ValidGeneratorInput& dial) {
    return LinExp::Audio::make(
        {.in = dial, .inLo = dialMin, .inHi = dialMax, .outLo = dialDriveMin, .outHi = dialDriveMax});
}

ValidGeneratorInput AmpVoicePedal::powerAmpDriveInput() { return powerAmpDrive; }

ValidGeneratorInput AmpVoicePedal::powerAmpBiasInput() {
    return mapped(bias.node(), {coldPowerAmpBias, hotPowerAmpBias});
}

ValidGeneratorInput AmpVoicePedal::powerAmpStage(const ValidGeneratorInput& input) {
    // Each half asks for its drive and bias afresh: a model's hook may hand
    // out a generator, and the halves must not share one's state.
    const auto spread = biasX.node() * biasXMaxSpread;
    auto half = [&](const ValidGeneratorInput& halfBias) {
        return std::make_shared<TriodeStage>(TriodeStage::Parameters{
            .input = input,
            .drive = powerAmpDriveInput(),
            .bias = halfBias,
            .oversample = powerAmpOversample(),
        });
    };
    // Bias X pulls the halves apart around the common bias: a bias of 0.4 with a spread of 0.1
    // gives 0.5 and 0.3. At zero spread both halves get the same bias.
    const auto pushing = half(powerAmpBiasInput() + spread);
    const auto pulling = half(powerAmpBiasInput() - spread);
    return (pushing + pulling) * powerAmpHalfBlend;
}

ValidGeneratorInput AmpVoicePedal::applySag(const ValidGeneratorInput& input) {
    auto envelope = std::make_shared<AmplitudeFollower::Audio>(
        AmplitudeFollower::Parameters{.in = input, .attack = sagAttackSeconds, .release = sagReleaseSeconds});
    // Louder input lowers the gain: with sag at 0.5 and an envelope of 0.6 the supply is 1 - 0.3 =
    // 0.7, if the floor is lower. The floor keeps a strong envelope from pulling the gain further
    // down, and the upper limit of 1 means sag never boosts.
    auto supply = Clip::Audio::make({.in = 1.0 - sag.node() * envelope, .lo = sagGainFloor, .hi = 1.0});
    return input * supply;
}

ValidGeneratorInput AmpVoicePedal::preCabinetCore(const ValidGeneratorInput& input) {
    const ValidGeneratorInput preamp = preampStage(inputShaping(input));
    auto tone = std::make_shared<ToneStack>(ToneStack::Parameters{
        .input = preamp,
        .bass = bass.node(),
        .mid = mid.node(),
        .treble = treble.node(),
        .model = toneStackModel(),
    });
    // Read from the inside out: onboard effects, power stage, the model's voicing, then sag. The
    // sag envelope therefore follows the voiced power stage output, not the guitar's input level.
    return applySag(shapeVoice(powerAmpStage(onboardEffects(tone))));
}

bool AmpVoicePedal::isCabinetBypassed() const {
    // selectorStop reads a non-finite value as the first stop, so NaN keeps a cabinet.
    return selectorStop(cab.value(), noCabinetStop) >= noCabinetStop;
}

ValidGeneratorInput AmpVoicePedal::cabinet(const ValidGeneratorInput& input) {
    // Direct output leaves the convolution out of the graph altogether, so no impulse response is
    // made for it.
    if (isCabinetBypassed()) return input;
    const CabinetVoice voice = CabinetVoice::voice(cab.value());
    return std::make_shared<ConvolutionReverb::Audio>(ConvolutionReverb::Parameters{
        .in = input,
        .ir = CabinetIRFactory::makeIR(voice, MicVoice::off, sampleRate(), CabinetIRFactory::defaultFrames),
        .partitionSize = cabinetPartitionSize,
        .mix = cabinetMix,
    });
}

ValidGeneratorInput AmpVoicePedal::outputLimit(const ValidGeneratorInput& input) {
    auto stage = std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = input,
        .drive = outputStageDrive,
        .bias = outputStageBias,
        .oversample = outputStageOversample,
    });
    // The triode stage shapes the peaks first; the clip then holds the result within plus and
    // minus outputCeiling.
    return Clip::Audio::make({.in = stage, .lo = -outputCeiling, .hi = outputCeiling});
}

// ---- Building blocks -------------------------------------------------------------

ValidGeneratorInput AmpVoicePedal::switchedShelf(const ValidGeneratorInput& input, const SwitchedShelf& shelf) const {
    // The filter stays in the graph when switched off: a toggle of 0 makes the gain 0 dB, which
    // leaves the signal flat, and a toggle of 1 gives the full gainDb.
    return std::make_shared<RBJHighShelf::Audio>(RBJHighShelf::Parameters{
        .input = input,
        .freq = shelf.freqHz,
        .gain = shelf.toggle * shelf.gainDb,
        .slope = shelf.slope,
    });
}

ValidGeneratorInput AmpVoicePedal::knobShelf(const ValidGeneratorInput& input, const KnobShelf& shelf) const {
    const RBJHighShelf::Parameters design{
        .input = input,
        .freq = shelf.freqHz,
        .gain = mapped(shelf.knob, shelf.gainDb),
        .slope = shelf.slope,
    };
    // Both shelf kinds take the same parameters, so one design serves either.
    if (shelf.kind == KnobShelf::Kind::low) return std::make_shared<RBJLowShelf::Audio>(design);
    return std::make_shared<RBJHighShelf::Audio>(design);
}

// Gives a drive value for a stage to use, not attenuated audio.
ValidGeneratorInput AmpVoicePedal::masterVolume(const std::shared_ptr<UIParamNode>& master, PedalRange drive) const {
    return mapped(master, drive);
}

ValidGeneratorInput AmpVoicePedal::secondPreampStage(const ValidGeneratorInput& input, const SecondStage& stage) {
    // The qualified call runs the base stage even if a model overrides preampStage(), so such an
    // override can use this helper without calling itself endlessly.
    const ValidGeneratorInput first = AmpVoicePedal::preampStage(input);
    // A channel exactly at the threshold engages the second stage. The negated test also sends NaN
    // to the single stage, since a comparison with NaN is false.
    if (!(stage.channel->value() >= stage.threshold)) return first;
    return std::make_shared<TriodeStage>(TriodeStage::Parameters{
        .input = first,
        .drive = taperedDrive(stage.drive),
        .bias = stage.bias,
        .oversample = secondStageOversample,
    });
}

ValidGeneratorInput AmpVoicePedal::ampTremolo(const ValidGeneratorInput& input, const Tremolo& tremolo) const {
    // The modulator swings between 1 - 2 * swing and 1, so it dips the level and never lifts it
    // above the input. A swing of 0.25 moves the gain between 0.5 and 1; with enabled or intensity
    // at 0 it rests at 1.
    const auto swing = tremolo.intensity * tremolo.enabled * tremoloSwingShare;
    auto modulator = std::make_shared<OscSin::Audio>(OscSin::Parameters{
        .freq = tremolo.speedHz,
        .phase = 0.0,
        .interpolation = TableInterpolation::linear,
        .mul = swing,
        .add = 1.0 - swing,
    });
    return input * modulator;
}

ValidGeneratorInput AmpVoicePedal::ampSpringReverb(const ValidGeneratorInput& input,
                                                   const ValidGeneratorInput& mix) const {
    // The caller supplies the mix, so a model can pass a knob or a switched value, while the
    // spring's own character is fixed here.
    return std::make_shared<SpringReverb::Audio>(SpringReverb::Parameters{
        .input = input,
        .decay = springDecaySeconds,
        .tension = springTension,
        .damping = springDamping,
        .mix = mix,
        .preDelay = springPreDelaySeconds,
        .sampleRate = sampleRate(),
        .stereo = false,
    });
}

}  // namespace fuzzmoor
