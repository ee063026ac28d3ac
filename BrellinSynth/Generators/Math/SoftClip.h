#pragma once
// Saturates a signal along tanh(x drive) / tanh(drive): the curve keeps ±1 at
// ±1 for every non-zero drive, tends to the identity as the drive falls to 0
// and flattens at ±1 / tanh(drive). A negative drive gives the curve of its
// magnitude; drive 0 passes the signal unchanged. The drive is read as a
// scalar once per compute, a generator too.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>

namespace brellin::SoftClip {

struct Parameters {
    ValidGeneratorInput in;
    ValidGeneratorInput drive;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

class Base {
public:
    const ValidGeneratorInput& in() const { return _in; }
    const ValidGeneratorInput& drive() const { return _drive; }
    const MulAddSpec& mulAdd() const { return _mulAdd; }

protected:
    explicit Base(const Parameters& params);

    ValidGeneratorInput _in;
    ValidGeneratorInput _drive;
    MulAddSpec _mulAdd;
};

/// One sample at a time; samples the signal's pull lacks are shaped as 0.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& params);
    static std::shared_ptr<Audio> make(const Parameters& params) { return std::make_shared<Audio>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// Shapes the signal's scalar value once per compute and ramps to it.
class Control final : public ControlGenerator, public Base {
public:
    explicit Control(const Parameters& params);
    static std::shared_ptr<Control> make(const Parameters& params) { return std::make_shared<Control>(params); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::SoftClip
