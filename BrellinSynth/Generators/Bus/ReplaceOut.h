#pragma once
// Bus writers that overwrite what the bus holds over the segment instead of
// adding to it. Order matters: an `Out` pulled after a `ReplaceOut` on the same
// bus adds to the replaced signal; one pulled before it is wiped out. Inside a
// parallel branch the overwrite reaches only the branch's own bus, which is
// then summed into the engine's like any other. Everything else is as `Out`.
#include "BrellinSynth/Generators/Bus/Out.h"

namespace brellin::ReplaceOut {

/// The same fields and writes as Out's.
using Base = Out::Base;

class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Writes `source` over `bus`; a control bus stops the program.
    static std::shared_ptr<Audio> make(ValidBus bus, ValidGeneratorInput source);
    Audio(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    int outputChannelCount() const override;
    double floatValue(const SynthGraph& graph) override;
    std::int64_t intValue(const SynthGraph& graph) override;
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

class Control final : public BlockRateControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Stores the source's last sample into `bus` at every compute; an audio
    /// bus stops the program.
    static std::shared_ptr<Control> make(ValidBus bus, ValidGeneratorInput source);
    Control(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    int outputChannelCount() const override { return _channels; }
    double floatValue(const SynthGraph& graph) override;
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    int _channels;
};

}  // namespace brellin::ReplaceOut
