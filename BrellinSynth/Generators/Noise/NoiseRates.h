#pragma once
// The two rate classes every noise family shares, written once. The audio
// class has the family fill each pull sample by sample; the control class
// takes one value per pull, whatever its length, and ramps to it from the
// previous pull's value (0 before the first), the stage applied to the ramp.
// A control pull of 0 samples still takes its value, and the next ramp
// starts there.
//
// The family's Base supplies what both need:
//
//   class Base : public NoiseBase {
//   public:
//       using Parameters = Family::Parameters;
//   protected:
//       Base(NoiseForm form, const Parameters&);
//       /// Writes `count` values into `out`, advancing the state.
//       void fillAudio(const SynthGraph& graph, int count, double* out) noexcept;
//       /// The one value of a control pull of `count` samples.
//       double nextControlValue(const SynthGraph& graph, int count) noexcept;
//   };
//   class Audio final : public NoiseAudio<Base> { public: using NoiseAudio::NoiseAudio; };
//   class Control final : public NoiseControl<Base> { public: using NoiseControl::NoiseControl; };
#include "BrellinSynth/Generators/Noise/NoiseBase.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"

#include <cstdint>
#include <optional>

namespace brellin {

/// The parameters of a noise without inputs of its own.
struct SeededNoiseParameters {
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

template <class Base>
class NoiseAudio : public AudioGenerator, public Base {
public:
    explicit NoiseAudio(const typename Base::Parameters& parameters = {})
        : AudioGenerator(1), Base(NoiseForm::audio, parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        this->fillAudio(graph, count, _result.channel(0));
        return finish(graph, count, this->_mulAdd);
    }
};

template <class Base>
class NoiseControl : public BlockRateControlGenerator, public Base {
public:
    explicit NoiseControl(const typename Base::Parameters& parameters = {})
        : BlockRateControlGenerator(1), Base(NoiseForm::control, parameters) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const double from = _rampTarget;
        _rampTarget = this->nextControlValue(graph, count);
        if (count == 0) return finish(graph, count);
        _previousOutputValue = fillRampedResult(_result.view(), from, _rampTarget, this->_mulAdd, graph, count);
        return _result.view(count);
    }

    /// The last value taken, before mul/add: where the next ramp starts.
    double rampTarget() const noexcept { return _rampTarget; }

private:
    double _rampTarget = 0.0;
};

}  // namespace brellin
