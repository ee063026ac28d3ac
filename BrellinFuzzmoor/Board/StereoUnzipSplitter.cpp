/*
 * Passes each side of a stereo pair unscaled to its own lane and mixes both into a mono dry tap.
 * The tap is taken from the inputs, so it carries nothing the lanes add later.
 */
#include "BrellinFuzzmoor/Board/StereoUnzipSplitter.h"

#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"

namespace fuzzmoor {

StereoUnzipSplitter::StereoUnzipSplitter(int inputLeft, int inputRight, int outputBusLeft, int outputBusRight,
                                         int dryTapBus)
    : _inputLeft(inputLeft),
      _inputRight(inputRight),
      _outputBusLeft(outputBusLeft),
      _outputBusRight(outputBusRight),
      _dryTapBus(dryTapBus) {}

void StereoUnzipSplitter::build() {
    using brellin::operator*;
    using brellin::operator+;
    const brellin::ValidGeneratorInput left = input(brellin::AudioBus{_inputLeft, 1});
    const brellin::ValidGeneratorInput right = input(brellin::AudioBus{_inputRight, 1});
    output(brellin::AudioBus{_outputBusLeft, 1}, left);
    output(brellin::AudioBus{_outputBusRight, 1}, right);
    // Halving each side keeps the sum within the inputs' own range: 0.8 and 0.6 give 0.7, where a
    // plain sum would give 1.4.
    output(brellin::AudioBus{_dryTapBus, 1}, left * 0.5 + right * 0.5);
}

}  // namespace fuzzmoor
