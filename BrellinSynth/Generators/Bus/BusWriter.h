#pragma once
// Writing a signal into the engine's buses. One writer per rate, told at
// compile time whether it adds into the bus or overwrites it; `Out` (Out.h)
// and `ReplaceOut` (ReplaceOut.h) name the two kinds.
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
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Buses/ValidBus.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>

namespace brellin {

/// What every bus writer keeps, and the writes themselves.
class BusWriter {
public:
    enum class Write { add, replace };

    std::int64_t bus() const { return _bus; }
    const ValidGeneratorInput& source() const { return _source; }
    /// The bus reference's width; the largest 64-bit value for a plain index.
    std::int64_t maxChannels() const { return _maxChannels; }

protected:
    /// Only make() builds a writer, so every writer is a registered root.
    struct Passkey {
        explicit Passkey() = default;
    };

    BusWriter(const ValidBus& bus, ValidGeneratorInput source);

    /// A new `Writer`, registered as a root of the graph being built.
    template <class Writer>
    static std::shared_ptr<Writer> makeRoot(const ValidBus& bus, ValidGeneratorInput source);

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

template <BusWriter::Write W>
class AudioBusWriter final : public AudioGenerator, public BusWriter {
public:
    /// Adds `source` into `bus`, or writes it over `bus`, as W says; a control
    /// bus stops the program.
    static std::shared_ptr<AudioBusWriter> make(ValidBus bus, ValidGeneratorInput source);
    AudioBusWriter(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    /// The plain cached pull, without the detour through computeSamples: a
    /// writer is pulled once per segment by every synthesizer that has one.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override;
    /// The source's channel count: as an input, the writer is its source.
    int outputChannelCount() const override;
    /// Always 0: the writer has no value of its own.
    double floatValue(const SynthGraph& graph) override;
    std::int64_t intValue(const SynthGraph& graph) override;
    /// Writes, then hands the source's result on unchanged.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

template <BusWriter::Write W>
class ControlBusWriter final : public BlockRateControlGenerator, public BusWriter {
public:
    /// Adds the source's last sample into `bus`, or stores it there, as W says,
    /// at every compute; an audio bus stops the program.
    static std::shared_ptr<ControlBusWriter> make(ValidBus bus, ValidGeneratorInput source);
    ControlBusWriter(Passkey, const ValidBus& bus, ValidGeneratorInput source);

    int outputChannelCount() const override { return _channels; }
    /// The value of control bus `bus` (0 outside the engine).
    double floatValue(const SynthGraph& graph) override;
    /// previousOutputValue stays as it is: the bus holds the output.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    int _channels;
};

extern template class AudioBusWriter<BusWriter::Write::add>;
extern template class AudioBusWriter<BusWriter::Write::replace>;
extern template class ControlBusWriter<BusWriter::Write::add>;
extern template class ControlBusWriter<BusWriter::Write::replace>;

}  // namespace brellin
