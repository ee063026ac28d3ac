/*
 * Feeds one input to two resonators side by side and outputs the decay one minus the attack one.
 * The shared base holds the inputs and two memory values per resonator, which carry the ringing
 * from compute to compute. The audio form filters every sample of the block, while the control
 * form takes a single step per compute and holds the result.
 */
#include "BrellinSynth/Generators/Filters/Formlet.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"

#include <algorithm>

namespace brellin::Formlet {

Base::Base(const Parameters& p)
    : _input(p.input.resolved()),
      _freq(p.freq.resolved()),
      _attackTime(p.attackTime.resolved()),
      _decayTime(p.decayTime.resolved()),
      _freqIsGenerator(_freq.isGenerator()),
      _attackTimeIsGenerator(_attackTime.isGenerator()),
      _decayTimeIsGenerator(_decayTime.isGenerator()),
      _anyCoeffIsGenerator(_freqIsGenerator || _attackTimeIsGenerator || _decayTimeIsGenerator),
      _mulAdd(p.mul, p.add) {}

Base::Designs Base::design(double freq, double attackTime, double decayTime, double rate) {
    // The decay design comes first to match the fields of Designs, though the attack time is the
    // earlier argument; swapping them would flip the sign of the output.
    return {resonatorByDecay(freq, decayTime, rate), resonatorByDecay(freq, attackTime, rate)};
}

void Base::flushStates() {
    _yDecay1 = flushedState(_yDecay1);
    _yDecay2 = flushedState(_yDecay2);
    _yAttack1 = flushedState(_yAttack1);
    _yAttack2 = flushedState(_yAttack2);
}

Audio::Audio(const Parameters& p)
    : AudioGenerator(1), Base(p), _scratch(makeSampleBuffer(buildingBlockSize())) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return _result.view();
    double* out = _result.channel(0);
    double* attack = _scratch.data();
    // The scratch buffer starts as a copy of the input and later becomes the attack resonator's
    // output, so it must hold count samples.
    _input.readAllowingShortPull(graph, count, true).copyChannel(0, attack);
    const double sr = graph.engine->sampleRate();
    if (!_anyCoeffIsGenerator) {
        const Designs d = design(_freq.floatValue(graph), _attackTime.floatValue(graph), _decayTime.floatValue(graph), sr);
        // The decay pass must run first, because the attack pass overwrites the input in place;
        // the other way round, the decay resonator would filter the attack one's output.
        runTwoPoleSection(attack, out, count, d.decay, _yDecay1, _yDecay2);
        runTwoPoleSection(attack, attack, count, d.attack, _yAttack1, _yAttack2);
    } else {
        const BlockEnds freq = blockEnds(_freq, _freqIsGenerator, graph, count);
        const BlockEnds attackTime = blockEnds(_attackTime, _attackTimeIsGenerator, graph, count);
        const BlockEnds decayTime = blockEnds(_decayTime, _decayTimeIsGenerator, graph, count);
        const Designs start = design(freq.start, attackTime.start, decayTime.start, sr);
        const Designs end = design(freq.end, attackTime.end, decayTime.end, sr);
        runTwoPoleSection(attack, out, count, start.decay, end.decay, _yDecay1, _yDecay2);
        runTwoPoleSection(attack, attack, count, start.attack, end.attack, _yAttack1, _yAttack2);
    }
    flushStates();
    for (int i = 0; i < count; ++i) out[i] -= attack[i];
    return finish(graph, count, _mulAdd);
}

Control::Control(const Parameters& p) : BlockRateControlGenerator(1), Base(p) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // A step lasts a whole block here: at 48000 Hz and blocks of 64 the rate is 750 steps per
    // second, so a decay time of 0.1 s spans 75 steps.
    const double rate = graph.engine->sampleRate() / graph.engine->blockSize();
    const Designs d = design(_freq.floatValue(graph), _attackTime.floatValue(graph), _decayTime.floatValue(graph), rate);
    const double x = _input.floatValue(graph);
    double decayOut = 0.0;
    double attackOut = 0.0;
    runTwoPoleSection(&x, &decayOut, 1, d.decay, _yDecay1, _yDecay2);
    // Both calls read the same x and write to separate variables, so their order does not matter
    // here.
    runTwoPoleSection(&x, &attackOut, 1, d.attack, _yAttack1, _yAttack2);
    flushStates();
    // The mul and add stage is handed over here, which is why finish is called without it.
    fillHeldResult(_result.view(), decayOut - attackOut, _previousOutputValue, _mulAdd, graph, count);
    return finish(graph, count);
}

}  // namespace brellin::Formlet
