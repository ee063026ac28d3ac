/*
 * Turns the selected model into one of eight wet graphs. effect() rounds the selector to a model,
 * then composes that voice from a few shared blocks: echo line, single delay, low-pass, soft clip
 * and sine wobble. The model is read as a plain value at build time, while the knobs go in as
 * nodes and stay live. In each voice the low-pass sits outside the echo loop, so later repeats
 * fall in level but do not grow darker with each pass.
 */
#include "BrellinFuzzmoor/Pedals/Delay/DL4Pedal.h"

#include "BrellinFuzzmoor/Generators/ReverseDelay.h"
#include "BrellinFuzzmoor/Generators/SampleRateDecimate.h"
#include "BrellinFuzzmoor/Pedals/Delay/DelayGraph.h"
#include "BrellinFuzzmoor/Pedals/Modulation/ModulationGraph.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Math/SoftClip.h"
#include "BrellinSynth/Generators/Modulation/Phaser.h"

#include <cmath>
#include <memory>

using namespace brellin;

namespace fuzzmoor {

namespace {

// The order carries meaning: modelFor casts a stop number straight to an enumerator, so it must
// match the values in modelStops. A further model also needs the upper limit in modelFor raised.
enum class Model { tube, tape, analog, analogMod, multiHead, sweep, loRes, reverse };

/// The stop nearest `value`, halves away from zero; below the first the
/// first, beyond the last the last, and a value that is no number the first.
Model modelFor(double value) {
    // This test has to come first: a NaN would fail both comparisons below and reach the integer
    // cast, where the result is undefined. Infinities of either sign also end here.
    if (!std::isfinite(value)) return Model::tube;
    // Rounding precedes the limits, so 2.5 selects stop 3 and 6.5 already selects Reverse.
    const double stop = std::round(value);
    if (stop <= 0.0) return Model::tube;
    if (stop >= 7.0) return Model::reverse;
    return static_cast<Model>(static_cast<int>(stop));
}

const std::vector<PedalSelectorKnob::Stop>& modelStops() {
    static const std::vector<PedalSelectorKnob::Stop> stops = {
        {"Tube", 0.0},   {"Tape", 1.0},  {"Analog", 2.0}, {"Analog Mod", 3.0},
        {"Multi-Head", 4.0}, {"Sweep", 5.0}, {"Lo-Res", 6.0}, {"Reverse", 7.0}};
    return stops;
}

/// The blocks every model is made of, on the pedal's live controls.
struct Blocks {
    // A reference, not a copy: the blocks must not outlive the pedal. effect() keeps them only
    // while it builds.
    const DL4Pedal& pedal;
    double sampleRate;

    /// Echoes of `in` `delay` seconds apart, falling by 60 dB in Repeats seconds.
    ValidGeneratorInput FD(const ValidGeneratorInput& in, const ValidGeneratorInput& delay) const {
        return delay::echoLine({.input = in,
                                .delay = delay,
                                .decayTime = pedal.repeats.node(),
                                .targetAmp = DL4Pedal::targetAmp,
                                .maxDelay = DL4Pedal::maxDelayTime,
                                .sampleRate = sampleRate});
    }
    /// `in` `delay` seconds later, once.
    ValidGeneratorInput D(const ValidGeneratorInput& in, const ValidGeneratorInput& delay) const {
        return modulation::sweptDelay(in, delay, DL4Pedal::maxDelayTime, sampleRate);
    }
    ValidGeneratorInput LP(const ValidGeneratorInput& in, const ValidGeneratorInput& cutoff) const {
        return delay::toneLowPass(in, cutoff, DL4Pedal::filterQ);
    }
    static ValidGeneratorInput SC(const ValidGeneratorInput& in, double drive) {
        return SoftClip::Audio::make({.in = in, .drive = drive});
    }
    /// A sine at `rate` Hz swinging Mod x `depth` either way.
    ValidGeneratorInput LFO(double rate, double depth) const {
        // The depth is in seconds when added to a delay time: Mod 0.3 with a depth of 0.003 swings
        // it 0.9 ms either way.
        return modulation::sineLfo({.freq = rate, .mul = pedal.mod.node() * depth});
    }
};

}  // namespace

DL4Pedal::DL4Pedal(int inputBus, int outputBus)
    : Pedal({.name = "DL4", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 0.35}) {}

std::string DL4Pedal::summary() const {
    return "Multi-model delay: tube, tape, analog, multi-head, sweep, lo-res, and reverse voices.";
}

std::vector<PedalKnob> DL4Pedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange},
            {"Repeats", repeats.node(), repeatsRange},
            {"Tone", tone.node(), toneRange},
            {"Mod", mod.node(), modRange}};
}

std::vector<PedalSelectorKnob> DL4Pedal::effectSelectors() const {
    return {PedalSelectorKnob(
        {.label = "Model", .node = model.node(), .stops = modelStops(), .rebuildsOnChange = true})};
}

std::vector<TempoSyncableParam> DL4Pedal::tempoSyncableParams() const {
    return {delay::syncableTime("time", "Time", time.node(), timeRange)};
}

ValidGeneratorInput DL4Pedal::effect(const ValidGeneratorInput& x) {
    const Blocks b{*this, sampleRate()};
    const auto& t = time.node();
    const auto& f = tone.node();
    switch (modelFor(model.value())) {
    case Model::tube:
        // The clip comes before the echo line, so the signal is distorted once and the repeats are
        // not driven again.
        return b.LP(b.FD(b.SC(x, tubeDrive), t), f);
    case Model::tape:
        // At the longest Time and full Mod the delay peaks at 2.003 s, inside the 2.2 s line. A
        // Tone of 6000 Hz becomes a 4800 Hz cut-off.
        return b.LP(b.FD(x, t + b.LFO(tapeWowRate, tapeWowDepth)), tapeToneScale * f);
    case Model::analog:
        // Here the clip comes last, so overlapping echoes are saturated together after filtering.
        return b.SC(b.LP(b.FD(x, t), analogToneScale * f), analogDrive);
    case Model::analogMod:
        return b.LP(b.FD(x, t + b.LFO(analogModRate, analogModDepth)), analogToneScale * f);
    case Model::multiHead: {
        // Three single taps: a Time of 0.4 s puts them at 0.4, 0.2 and 0.3 s. With the repeating
        // line's 0.4 below, the gains add up to 1.0.
        const ValidGeneratorInput heads = (headGain * b.D(x, t) + headGain * b.D(x, headBFraction * t)) +
                                          headGain * b.D(x, headCFraction * t);
        return b.LP(heads + repeatGain * b.FD(x, t), f);
    }
    case Model::sweep:
        // Mod sets the phaser's speed here, not a delay wobble: 0.3 gives 0.485 Hz and 1 gives 1.5
        // Hz.
        return std::make_shared<Phaser::Audio>(Phaser::Parameters{.input = b.LP(b.FD(x, t), f),
                                                                  .rate = sweepRateMin + sweepRateSpan * mod.node(),
                                                                  .depth = sweepDepth,
                                                                  .centerFreq = sweepCenterFreq,
                                                                  .feedback = sweepFeedback,
                                                                  .stages = sweepStages,
                                                                  .mix = sweepInternalMix,
                                                                  .sampleRate = sampleRate()});
    case Model::loRes:
        // Decimation follows the echo loop, so repeats are not degraded again on each pass, and
        // the low-pass then also filters what decimation adds.
        return b.LP(std::make_shared<SampleRateDecimate>(
                        SampleRateDecimate::Parameters{.input = b.FD(x, t), .downsample = loResDownsample}),
                    loResToneScale * f);
    case Model::reverse: {
        // Repeats becomes a feedback gain: 1.5 gives about 0.178, and the knob's top of 8 gives
        // exactly 0.95. The clip holds values beyond the knob's range below unity, where the
        // repeats would no longer die away.
        const auto feedback = Clip::Audio::make(
            {.in = reverseFeedbackScale * repeats.node(), .lo = 0.0, .hi = reverseFeedbackMax});
        return b.LP(std::make_shared<ReverseDelay>(ReverseDelay::Parameters{.input = x,
                                                                            .maxDelay = maxDelayTime,
                                                                            .delay = t,
                                                                            .feedback = feedback,
                                                                            .sampleRate = sampleRate(),
                                                                            .fadeTime = reverseFadeTime}),
                    f);
    }
    }
    return x;  // not reached: every model returns above
}

}  // namespace fuzzmoor
