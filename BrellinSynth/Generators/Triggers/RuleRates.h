#pragma once
// The two rate classes of a family that runs one rule over every sample of a
// pull, written once. The audio class writes the rule's output sample by
// sample; the control class (one compute per render segment) runs the same
// rule over the whole pull and writes the constant form of TriggerEdge.h: the
// pull's value in every sample, then the stage, then previousOutputValue.
//
// The family's Base supplies what both need:
//
//   class Base {
//   public:
//       using Parameters = Family::Parameters;
//   protected:
//       explicit Base(const Parameters&);
//       /// Runs the rule over a pull of `count` samples from the stored
//       /// state, writes each sample's output into `out` and returns the
//       /// value the control class holds for the pull. A pull of 0 samples
//       /// changes nothing.
//       double run(const SynthGraph& graph, int count, double* out);
//       MulAddSpec _mulAdd;
//   };
//   class Audio final : public triggers::RuleAudio<Base> { public: using RuleAudio::RuleAudio; };
//   class Control final : public triggers::RuleControl<Base> { public: using RuleControl::RuleControl; };
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"

namespace brellin::triggers {

template <class Base>
class RuleAudio : public AudioGenerator, public Base {
public:
    explicit RuleAudio(const typename Base::Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        this->run(graph, count, _result.channel(0));
        return finish(graph, count, this->_mulAdd);
    }
};

template <class Base>
class RuleControl : public BlockRateControlGenerator, public Base {
public:
    explicit RuleControl(const typename Base::Parameters& parameters)
        : BlockRateControlGenerator(1), Base(parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const double value = this->run(graph, count, _result.channel(0));
        writeConstantForm(_result.view(), value, _previousOutputValue, this->_mulAdd, graph, count);
        return finish(graph, count);
    }
};

}  // namespace brellin::triggers
