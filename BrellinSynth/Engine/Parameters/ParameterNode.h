#pragma once
// The render side of a live parameter: a control-rate generator whose value
// the control side changes while the render runs, without locks.
//
// Two kinds of change travel to the render. A new target is one atomic store;
// the next segment ramps linearly from the last output to it, landing on it
// exactly. A new source (the node then follows another generator) travels
// through a four-slot ring and may be blended in over a number of segments.
// Sources the render lets go of go to the engine's parameter-source kill
// queue and die on its worker; inside a parallel branch they go to the
// branch's release staging instead, which the render thread hands on after the
// join. When the queue (or the staging) is full the node keeps them and offers
// them again in later segments, so none is ever freed on the render thread.
#include "BrellinSynth/Graph/ControlGenerator.h"
#include "BrellinSynth/Engine/Parameters/GeneratorBox.h"
#include "BrellinSynth/Engine/Parameters/ParameterSourceQueue.h"
#include "BrellinSynth/Engine/Parameters/ParameterTable.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace brellin {

class ParameterNode : public ControlGenerator, public LiveParameterValue {
public:
    /// The longest crossfade a source change may ask for, in segments.
    static constexpr std::uint16_t maxCrossfadeBlocks = 1024;

    /// Outputs `initial` flat until told otherwise.
    explicit ParameterNode(double initial);
    ~ParameterNode() override;

    // ---- Target (any thread) --------------------------------------------------

    /// The target: what the node ramps to (or blends against during a crossfade).
    double value() const override { return target(); }
    /// The same, read without a virtual call (a voice pool reads many at once).
    double target() const { return _target.load(std::memory_order_relaxed); }
    void setValue(double target) { writeAtomicValue(target); }
    void writeAtomicValue(double target) override { _target.store(target, std::memory_order_relaxed); }

    // ---- Priming (control side, while the node is not being rendered) ---------

    /// The next segment starts at the target instead of gliding to it.
    void primeRampOrigin() override { _previousOutputValue = target(); }
    /// Sets the target and makes the next segment output it flat.
    void prime(double target);

    // ---- Source (one control-side thread) -------------------------------------

    /// The source last set successfully; none while the node follows its value.
    const std::shared_ptr<Generator>& source() const { return _mainThreadSourceMirror; }
    /// Makes the node follow `source` (none: its own value again), blended in
    /// over `crossfadeBlocks` segments (0: at once). When the ring is full the
    /// change is refused: the result is false, nothing changes, and the
    /// reference taken for the change is dropped here on the calling thread.
    /// `crossfadeBlocks` above 1024 is a programming error.
    bool setSource(std::shared_ptr<Generator> source, std::uint16_t crossfadeBlocks = 0);

    // ---- Render ---------------------------------------------------------------

    /// The node's own cached pull (no control-block subdivision): takes the
    /// newest source change, then a crossfade segment, the source's samples,
    /// or the ramp to the target. Channel 0 of the 512-sample result buffer.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) override;
    /// The target.
    double floatValue(const SynthGraph& graph) override;
    /// The plain ramp to the target over `count` samples, uncached and without
    /// source handling, into the result buffer.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    /// Segments left in the running crossfade; 0 when none runs. Render side.
    int crossfadeBlocksRemaining() const { return _crossfadeBlocksRemaining; }
    /// Released boxes waiting for room in the kill queue (or the branch's
    /// staging). Render side.
    int heldReleaseCount() const { return _heldCount; }

private:
    // Boxes one drain-and-crossfade cycle can let go of: three superseded, the
    // fading-out source, the current source, and the end of a crossfade.
    static constexpr int releasesPerSourceChange = ParameterSourceQueue::maxDropped + 3;
    static constexpr int heldCapacity = 2 * releasesPerSourceChange;

    void takeSourceChanges(const SynthGraph& graph);
    void release(const SynthGraph& graph, std::shared_ptr<GeneratorBox>&& box) noexcept;
    void retryHeld(const SynthGraph& graph) noexcept;

    std::atomic<double> _target;
    ParameterSourceQueue _sourceQueue;
    std::shared_ptr<GeneratorBox> _sourceSlot;
    std::shared_ptr<GeneratorBox> _crossfadeOldSlot;
    std::shared_ptr<Generator> _mainThreadSourceMirror;
    std::uint16_t _crossfadeBlocksTotal = 0;
    std::uint16_t _crossfadeBlocksRemaining = 0;
    // The ramp a crossfade without a new source blends in.
    ResultBuffer _crossfadeScratch;
    // Boxes the kill queue (or staging) refused, kept alive here until it takes them.
    std::array<std::shared_ptr<void>, heldCapacity> _held;
    int _heldCount = 0;
    // The ramp computeSamples last wrote into the result, which holds it until
    // another path writes there (a count of 0: none). A node at rest asks for
    // the very same ramp block after block and finds it written.
    double _writtenFrom = 0.0;
    double _writtenTo = 0.0;
    int _writtenCount = 0;
};

static_assert(std::atomic<double>::is_always_lock_free, "a parameter target must be one lock-free store");

}  // namespace brellin
