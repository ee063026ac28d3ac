/*
 * Chains a decimator, a bit reducer and a low-pass into one graph, with each stage holding the
 * previous one as its input. The pedal also keeps a weak handle on the decimator so that it can be
 * looked at from outside.
 */
#include "BrellinFuzzmoor/Pedals/Drive/BitcrusherPedal.h"

#include "BrellinFuzzmoor/Generators/BitReduce.h"
#include "BrellinFuzzmoor/Generators/SampleRateDecimate.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"

#include <memory>

namespace fuzzmoor {

BitcrusherPedal::BitcrusherPedal(int inputBus, int outputBus)
    : Pedal({.name = "Bitcrusher", .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

std::string BitcrusherPedal::summary() const {
    return "Lo-fi crusher: drops the sample rate and bit depth for gritty digital grunge.";
}

std::vector<PedalKnob> BitcrusherPedal::effectKnobs() const {
    return {{"Crush", crush.node(), crushRange}, {"Bits", bits.node(), bitsRange}, {"Tone", tone.node(), toneRange}};
}

brellin::ValidGeneratorInput BitcrusherPedal::effect(const brellin::ValidGeneratorInput& input) {
    // Decimating first means the quantiser sees the held steps, and the
    // low-pass smooths the steps and the quantisation noise together.
    auto decimated = std::make_shared<SampleRateDecimate>(
        SampleRateDecimate::Parameters{.input = input, .downsample = crush.node()});
    // Being weak, this reference does not prolong the graph's life; decimator() returns null
    // before the first build and once the decimator is gone. A later build replaces it.
    _decimator = decimated;
    auto reduced = std::make_shared<BitReduce>(BitReduce::Parameters{.input = decimated, .bits = bits.node()});
    return std::make_shared<brellin::RBJLowPass::Audio>(
        brellin::RBJLowPass::Parameters{.input = reduced, .freq = tone.node(), .q = filterQ});
}

}  // namespace fuzzmoor
