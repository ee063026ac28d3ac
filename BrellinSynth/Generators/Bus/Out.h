#pragma once
// Writing a signal into the engine's buses. `Out` adds into audio buses (which
// the render clears at every block start, so writers of one bus sum) or into
// control buses (never cleared: an `Out::Control` bus grows by its source's
// value at every compute). `ReplaceOut` (ReplaceOut.h) overwrites instead.
//
// These act by side effect, so they are roots: they exist only through make(),
// which registers the new generator with the graph being built, and the
// synthesizer pulls its roots once per segment in registration order.
//
// Source channel n goes to engine bus `bus + n`, for as many channels as the
// source has and the bus reference allows (a plain index allows any number).
// A bus outside the engine is skipped, never an error at run time. Inside a
// parallel branch audio goes to the branch's own buses and control writes are
// staged, so concurrent branches never touch the same memory.
#include "BrellinSynth/Engine/AudioGenerator.h"
#include "BrellinSynth/Engine/BlockResult.h"
#include "BrellinSynth/Engine/ControlGenerator.h"
#include "BrellinSynth/Engine/ValidBus.h"
#include "BrellinSynth/Engine/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin::Out {

/// What every bus writer keeps, and the writes themselves, shared with ReplaceOut.
class Base {
public:
    enum class Write { add, replace };

    std::int64_t bus() const { return _bus; }
    const ValidGeneratorInput& source() const { return _source; }
    /// The bus reference's width; the largest 64-bit value for a plain index.
    std::int64_t maxChannels() const { return _maxChannels; }

protected:
    Base(const ValidBus& bus, ValidGeneratorInput source);

    /// Pulls the source and writes each channel long enough for the segment to
    /// its audio bus. Returns the source's result. `refusal` names the writer
    /// when the segment leaves the block.
    BlockResult writeAudio(const SynthGraph& graph, int count, Write write, const char* refusal);
    /// Pulls the source and writes the last sample of channel n (or of channel
    /// 0 when the source has no channel n) to control bus `bus + n`, for
    /// `channels` channels; `out` channel n holds that value for `count`
    /// samples, or zeros when there is nothing to write. A compute of 0
    /// samples writes nothing.
    BlockResult writeControl(const SynthGraph& graph, int count, Write write, const ResultBuffer& out, int channels);
    /// Control bus `bus` as a double; 0 outside the engine.
    double controlBusValue(const SynthGraph& graph) const;

    std::int64_t _bus;
    ValidGeneratorInput _source;
    std::int64_t _maxChannels;
};

class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Adds `source` into `bus`; a control bus stops the program.
    static std::shared_ptr<Audio> make(ValidBus bus, ValidGeneratorInput source);
    Audio(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    /// The source's channel count: as an input, the writer is its source.
    int outputChannelCount() const override;
    /// Always 0: the writer has no value of its own.
    double floatValue(const SynthGraph& graph) override;
    std::int64_t intValue(const SynthGraph& graph) override;
    /// Writes, then hands the source's result on unchanged.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

class Control final : public BlockRateControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Adds the source's last sample into `bus` at every compute; an audio bus
    /// stops the program.
    static std::shared_ptr<Control> make(ValidBus bus, ValidGeneratorInput source);
    Control(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    int outputChannelCount() const override { return _channels; }
    /// The value of control bus `bus` (0 outside the engine).
    double floatValue(const SynthGraph& graph) override;
    /// previousOutputValue stays as it is: the bus holds the output.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    int _channels;
};

}  // namespace brellin::Out
