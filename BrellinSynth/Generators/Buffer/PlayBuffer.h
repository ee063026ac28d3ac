#pragma once
// Plays a sample buffer: at a rate of frames per sample (frames per compute
// for the control class; negative plays backwards), read with the shared
// reader, restarted at frame 0 by every rising trigger, looping at the
// buffer's loop length or ending there with a DoneAction.
//
//   auto player = PlayBuffer::Audio::make({.buffer = loop, .rate = 1.0, .trigger = restart,
//                                          .loop = true, .interpolation = TableInterpolation::cubic});
//
// The buffer reaches the running player through its RTBufferSlot: the main
// thread posts with swapBuffer(), the player takes the newest post up at the
// start of its next compute and retires the one it drops to the engine's free
// worker. The loop length is read once per compute, so a looper that shortens
// it is heard wrapping at the new length from the next compute on.
//
// A phase that is not finite (after a NaN or infinite rate) is never read:
// that sample is silent and the phase returns to frame 0. A loop played at
// one frame a sample, forwards or backwards, from a whole frame reads whole
// frames only, and copies them out: every interpolation reads a frame there
// as the frame itself.
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Generators/Math/OptionKinds.h"
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin::PlayBuffer {

struct Parameters {
    /// The buffer played first (required); the control class takes a mono one.
    std::shared_ptr<BrellinBuffer> buffer = nullptr;
    /// Frames per sample, or per compute for the control class.
    ValidGeneratorInput rate = 1.0;
    /// A rise above 0 (from 0 or below) restarts at frame 0.
    ValidGeneratorInput trigger = 0.0;
    /// The frame playing starts from: 0 <= startPosition < the buffer's frame count.
    double startPosition = 0.0;
    /// Wrap at the loop length instead of ending.
    bool loop = false;
    TableInterpolation interpolation = TableInterpolation::linear;
    DoneAction doneAction = DoneAction::nothing;
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// What both rates store and share: the inputs, the slot, the play state.
class Base : public DoneActionWatchable {
public:
    DoneAction doneAction() const { return _doneAction; }
    /// Raised when a one-shot playback ended with DoneAction::freeNode; read
    /// by the engine's autofree worker.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }
    bool loops() const { return _loop; }
    TableInterpolation interpolation() const { return _interpolation; }
    int channelCount() const { return _channelCount; }

    /// Main thread, one at a time. Posts `buffer` (none: silence), which must
    /// have the player's channel count, for the next compute to take up. False
    /// when 8 posts already wait: the post is dropped and the engine's
    /// buffer-slot warning raised.
    bool swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);
    /// Posts waiting for the next compute; while fewer than 8 wait, the next
    /// swapBuffer() is taken.
    std::int64_t pendingBufferPosts() const { return _slot.pendingCount(); }
    /// The buffer the last compute played; render side, and for tests.
    const BrellinBuffer* currentBuffer() const { return _slot.currentBuffer(); }

protected:
    Base(const Parameters& parameters, int requiredChannels);

    /// Restart at a rising trigger.
    void restart() {
        _phase = 0.0;
        _isDone = false;
    }
    /// Moves the phase by `rate` in a loop of `length` frames and applies the
    /// end rules when it leaves the loop.
    void advance(double rate, std::int64_t length);

    ValidGeneratorInput _rate;
    bool _rateIsGenerator;
    ValidGeneratorInput _trigger;
    bool _triggerIsGenerator;
    RTBufferSlot _slot;
    const DoneAction _doneAction;
    const bool _loop;
    const TableInterpolation _interpolation;
    const int _channelCount;
    double _phase;
    triggers::EdgeDetector _triggerEdges;
    bool _isDone = false;
    std::atomic<bool> _needsFree{false};
    MulAddSpec _mulAdd;
};

/// One frame step per sample; as many output channels as the buffer.
class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Builds the player; with DoneAction::freeNode it becomes the autofree
    /// probe of the synthesizer being built.
    static std::shared_ptr<Audio> make(const Parameters& parameters);
    Audio(Passkey, const Parameters& parameters);

    int outputChannelCount() const override { return _channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One frame step per compute on a mono buffer, ramped across the block from
/// the last value read.
class Control final : public BlockRateControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    // The last value read, before mul/add: where the next ramp starts.
    double _rampTarget = 0.0;
};

}  // namespace brellin::PlayBuffer
