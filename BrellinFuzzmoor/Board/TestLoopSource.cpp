/*
 * Builds a plucked string that plays itself: an impulse train steps through four pitches and
 * triggers a string model excited by noise, and the result is scaled by the amplitude and added to
 * the target bus. The bus and sample rate are fixed at construction, so changing either takes a
 * new source.
 */
#include "BrellinFuzzmoor/Board/TestLoopSource.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Generators/Demand/Demand.h"
#include "BrellinSynth/Generators/Demand/DemandSources.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "BrellinSynth/Generators/Noise/WhiteNoise.h"
#include "BrellinSynth/Generators/Oscillators/Impulse.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "Platform/MainExecutor.h"

#include <cassert>
#include <vector>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "the test loop is used on the main thread only"); }

}  // namespace

TestLoopSource::TestLoopSource(Parameters parameters)
    : _targetBus(parameters.targetBus), _sampleRate(parameters.sampleRate) {
    assertMainThread();
}

double TestLoopSource::amplitude() const {
    assertMainThread();
    return _amplitude.value();
}

void TestLoopSource::setAmplitude(double value) {
    assertMainThread();
    _amplitude.set(value);
}

void TestLoopSource::build() {
    using namespace brellin;
    // One impulse both steps the pitch and plucks, so each pluck sounds at
    // the pitch it was stepped to.
    auto trigger = std::make_shared<Impulse::Audio>(Impulse::Parameters{.freq = pluckRate, .phase = 0.0});
    auto pitch = std::make_shared<Demand::Audio>(Demand::Parameters{
        .trig = trigger,
        .reset = 0.0,
        .demand = std::make_shared<DemandSequence>(std::vector<double>(arpeggioPitches.begin(), arpeggioPitches.end()),
                                                   -1),
    });
    auto exciter = std::make_shared<WhiteNoise::Audio>(WhiteNoise::Parameters{.seed = exciterSeed});
    // The delay limit must cover the period of the lowest pitch: 82.41 Hz needs about 0.0121 s of
    // the 0.05 s allowed, or some 582 of 2400 samples at 48000 Hz. A pitch below 20 Hz would not
    // fit.
    auto string = std::make_shared<KarplusStrong::Audio>(KarplusStrong::Parameters{
        .exciter = exciter,
        .trigger = trigger,
        .freq = pitch,
        .feedback = feedback,
        .coef = damping,
        .sampleRate = _sampleRate,
        .maxDelay = maxDelayTime,
    });
    // The parameter's node goes into the graph, not its current value, so setAmplitude() still
    // acts after the build.
    output(AudioBus{_targetBus, 1}, string * _amplitude.node());
}

}  // namespace fuzzmoor
