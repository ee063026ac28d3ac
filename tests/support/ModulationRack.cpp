/*
 * Wires a chorus, a flanger and an optional spring reverb side by side into one synthesizer. All
 * of them take the same input node, so none is chained after another, and each writes to buses
 * chosen when the rack was made. What a knob drives is passed as the knob's node; the maximum
 * delays, the spring's pre-delay and the sample rate are plain numbers fixed at build time.
 */
#include "tests/support/ModulationRack.h"

#include "BrellinSynth/Generators/Modulation/Chorus.h"
#include "BrellinSynth/Generators/Modulation/Flanger.h"
#include "BrellinSynth/Generators/Reverb/SpringReverb.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"

#include <memory>

using namespace brellin;

namespace fuzzmoor::test {

void ModulationRack::build() {
    const ValidGeneratorInput in = input(ValidBus(_buses.input));
    // The maximum delay is four times the chorusDelay knob's starting value of 0.025, which leaves
    // the knob room to be turned up.
    auto chorus = std::make_shared<Chorus::Audio>(Chorus::Parameters{.input = in,
                                                                     .delayTime = chorusDelay.node(),
                                                                     .depth = chorusDepth.node(),
                                                                     .rate = chorusRate.node(),
                                                                     .mix = chorusMix.node(),
                                                                     .sampleRate = sampleRate,
                                                                     .maxDelayTime = 0.1});
    auto flanger = std::make_shared<Flanger::Audio>(Flanger::Parameters{.input = in,
                                                                        .delayTime = flangerDelay.node(),
                                                                        .depth = flangerDepth.node(),
                                                                        .rate = flangerRate.node(),
                                                                        .feedback = flangerFeedback.node(),
                                                                        .mix = flangerMix.node(),
                                                                        .sampleRate = sampleRate,
                                                                        .maxDelayTime = 0.02});
    output(ValidBus(_buses.chorusLeft), chorus->left());
    output(ValidBus(_buses.chorusRight), chorus->right());
    // The flanger itself is the output node and fills one bus, where the chorus gives a left and a
    // right one.
    output(ValidBus(_buses.flanger), flanger);
    // Without a spring bus the build ends here: the four spring knobs still exist and can be set,
    // but nothing built here reads them.
    if (!_buses.spring) return;
    auto spring = std::make_shared<SpringReverb::Audio>(SpringReverb::Parameters{.input = in,
                                                                                 .decay = springDecay.node(),
                                                                                 .tension = springTension.node(),
                                                                                 .damping = springDamping.node(),
                                                                                 .mix = springMix.node(),
                                                                                 .preDelay = 0.005,
                                                                                 .sampleRate = sampleRate,
                                                                                 .stereo = true});
    output(ValidBus(*_buses.spring), spring->left());
    // Only the left bus is configured, so the one after it must be free: with spring = 4 the
    // outputs go to buses 4 and 5.
    output(ValidBus(*_buses.spring + 1), spring->right());
}

}  // namespace fuzzmoor::test
