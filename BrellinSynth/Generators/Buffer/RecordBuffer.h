#pragma once
// Records a signal into a sample buffer, mixing it with what the buffer holds:
// each recorded frame becomes preLevel x old + recLevel x input. It records
// while `run` is above 0, one frame per sample (one per compute for the
// control class), wraps at the buffer's loop length when it loops or ends
// there with a DoneAction, and passes its input through unchanged. It acts by
// side effect, so make() registers it as a root of the synthesizer being
// built: it runs every block whether or not anything reads its output.
//
//   auto take = RecordBuffer::Audio::make({.input = guitar, .buffer = loop});
//   take->runNode()->prime(0.0);     // silent until the transport says so
//   take->setRun(1.0);               // main thread: record from the next segment
//   take->reset();                   // back to frame 0 at the start of the next compute
//
// `run`, `recLevel` and `preLevel` are live parameters: each is a
// ParameterNode whose target any thread may write, and which may follow a
// generator instead (ParameterNode::setSource). A restart comes either from
// reset(), a request taken once at the start of a compute, or from the
// optional restart trigger, which restarts at the very sample it rises on, so
// a player fed the same trigger restarts on the same sample.
//
// The buffer reaches the recorder through an RTBufferSlot as it does the
// players, so a looper can hand recorder and player a fresh buffer together
// without ever writing one the render is using.
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Triggers/TriggerEdge.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Graph/DoneAction.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace brellin::RecordBuffer {

struct Parameters {
    /// What is recorded: a generator of the buffer's channel count, or any
    /// other input into a mono buffer (the control class takes any input and
    /// records channel 0 of a generator).
    ValidGeneratorInput input = 0.0;
    /// The buffer recorded into (required); the control class takes a mono one.
    std::shared_ptr<BrellinBuffer> buffer = nullptr;
    /// Wrap at the loop length instead of ending.
    bool loop = false;
    DoneAction doneAction = DoneAction::nothing;
    /// None by default. A rise above 0 (from 0 or below; NaN never rises)
    /// restarts the recorder at that sample: frame 0, not done.
    std::optional<ValidGeneratorInput> restartTrigger = std::nullopt;
};

/// What both rates store and share.
class Base : public DoneActionWatchable {
public:
    // ---- Live parameters (any thread) -----------------------------------------

    /// A sample is recorded while run is above 0. Starts at 1.
    double run() const { return _run->value(); }
    void setRun(double value) { _run->setValue(value); }
    const std::shared_ptr<ParameterNode>& runNode() const { return _run; }
    /// The gain of the input. Starts at 1.
    double recLevel() const { return _recLevel->value(); }
    void setRecLevel(double value) { _recLevel->setValue(value); }
    const std::shared_ptr<ParameterNode>& recLevelNode() const { return _recLevel; }
    /// The gain of what the buffer held. Starts at 0.
    double preLevel() const { return _preLevel->value(); }
    void setPreLevel(double value) { _preLevel->setValue(value); }
    const std::shared_ptr<ParameterNode>& preLevelNode() const { return _preLevel; }

    // ---- Control side ------------------------------------------------------------

    DoneAction doneAction() const { return _doneAction; }
    bool loops() const { return _loop; }
    int channelCount() const { return _channelCount; }
    /// The frame written next, as of the end of the last compute. After a
    /// one-shot recording ended (nothing or freeNode) it is the loop length - 1.
    std::int64_t writePosition() const { return _writePosSnapshot.load(std::memory_order_acquire); }
    /// Raised when a one-shot recording ended with DoneAction::freeNode; read
    /// by the engine's autofree worker.
    bool isDone() const override { return _needsFree.load(std::memory_order_acquire); }
    /// Restarts at frame 0, not done, at the start of the next compute;
    /// requests made before that compute restart it once.
    void reset() { _resetRequested.store(true, std::memory_order_release); }
    /// A reset() no compute has taken yet. Once it reads false after a
    /// reset(), writePosition() counts from that restart (0 or more).
    bool resetPending() const { return _resetRequested.load(std::memory_order_acquire); }

    /// Main thread, one at a time. Posts `buffer` (none: nothing is recorded),
    /// which must have the recorder's frame and channel counts, for the next
    /// compute to take up; the write position carries over. False when 8
    /// posts already wait: the post is dropped and the engine's buffer-slot
    /// warning raised.
    bool swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine);
    /// Posts waiting for the next compute; while fewer than 8 wait, the next
    /// swapBuffer() is taken.
    std::int64_t pendingBufferPosts() const { return _slot.pendingCount(); }
    /// The buffer the last compute recorded into; render side, and for tests.
    const BrellinBuffer* currentBuffer() const { return _slot.currentBuffer(); }

protected:
    Base(const Parameters& parameters, bool monoOnly);

    /// The start of a compute: a pending reset(), then the slot.
    void beginCompute(const SynthGraph& graph);
    /// Advances past the frame just written by the end rules; false when the
    /// recording stopped there for the rest of the block.
    bool advance(std::int64_t& position, bool& done, std::int64_t loopLength);
    /// Channel 0 of a live parameter's pull; zeros without one.
    static const double* nodeSamples(ParameterNode& node, const SynthGraph& graph, int count);

    std::shared_ptr<ParameterNode> _run;
    std::shared_ptr<ParameterNode> _recLevel;
    std::shared_ptr<ParameterNode> _preLevel;
    RTBufferSlot _slot;
    const std::int64_t _frameCount;
    const DoneAction _doneAction;
    const bool _loop;
    const int _channelCount;
    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    std::optional<ValidGeneratorInput> _restartTrigger;
    bool _restartIsGenerator = false;
    triggers::EdgeDetector _restartEdges;
    std::int64_t _writePos = 0;
    bool _isDone = false;
    std::atomic<bool> _needsFree{false};
    std::atomic<bool> _resetRequested{false};
    std::atomic<std::int64_t> _writePosSnapshot{0};
};

/// One frame per sample, as many channels as the buffer.
class Audio final : public AudioGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    /// Builds the recorder and registers it as a root (and, with
    /// DoneAction::freeNode, as the autofree probe) of the graph being built.
    static std::shared_ptr<Audio> make(const Parameters& parameters);
    Audio(Passkey, const Parameters& parameters);

    int outputChannelCount() const override { return _channelCount; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

/// One frame per compute into a mono buffer, from the last sample of each
/// input; its output ramps to the input's last sample.
class Control final : public BlockRateControlGenerator, public Base {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static std::shared_ptr<Control> make(const Parameters& parameters);
    Control(Passkey, const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;
};

}  // namespace brellin::RecordBuffer
