#pragma once
// Reads every channel of a buffer at a position given as a fraction of its
// length: 0 is the first frame, 1 the last (frame count - 1). A position below
// 0 reads the first frame, one at or above 1, or NaN, the last. The reader
// never loops: frames past the loop length hold at its last frame.
//
//   auto read = std::make_shared<BufferRead::Audio>(BufferRead::Parameters{.buffer = table, .position = phasor});
//
// The buffer reaches the running reader through its RTBufferSlot, as for the
// players (swapBuffer on the main thread, taken up at the next compute).
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <vector>

namespace brellin::BufferRead {

struct Parameters {
    /// The buffer read first (required).
    std::shared_ptr<BrellinBuffer> buffer = nullptr;
    /// 0 ... 1 across the buffer's frames.
    ValidGeneratorInput position = 0.0;
    TableInterpolation interpolation = TableInterpolation::linear;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The frame position of the fractional `position` in a buffer of
/// `frameCount` frames.
double framePosition(double position, std::int64_t frameCount);

/// What both rates store.
class Base {
public:
    int channelCount() const { return _channelCount; }
    TableInterpolation interpolation() const { return _interpolation; }
    /// Main thread, one at a time: posts `buffer` (none: silence), which must
    /// have the reader's channel count. False when 8 posts already wait.
    bool swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);

protected:
    explicit Base(const Parameters& parameters);
    /// The buffer to read this compute, taken up from the slot; null when
    /// there is none, it is not valid or it has no frames.
    const BrellinBuffer* usableBuffer(const SynthGraph& graph);

    RTBufferSlot _slot;
    const int _channelCount;
    ValidGeneratorInput _position;
    bool _positionIsGenerator;
    const TableInterpolation _interpolation;
    MulAddSpec _mulAdd;
};

/// A position per sample.
class Audio final : public AudioGenerator, public Base {
public:
    explicit Audio(const Parameters& parameters);

    int outputChannelCount() const override { return _channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One position per compute (its scalar value); each channel ramps to the
/// value read there from the one it reached the compute before.
class Control final : public BlockRateControlGenerator, public Base {
public:
    explicit Control(const Parameters& parameters);

    int outputChannelCount() const override { return _channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::vector<double> _rampTargets;
};

}  // namespace brellin::BufferRead
