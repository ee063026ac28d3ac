#include "BrellinSynth/Engine/Parameters/ParameterNode.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace brellin {

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

ParameterNode::ParameterNode(double initial)
    : ControlGenerator(1, initial), _target(initial), _crossfadeScratch(1, _result.capacity()) {
    std::fill_n(_result.channel(0), _result.capacity(), initial);
}

ParameterNode::~ParameterNode() = default;

void ParameterNode::prime(double target) {
    writeAtomicValue(target);
    _previousOutputValue = target;
}

bool ParameterNode::setSource(std::shared_ptr<Generator> source, std::uint16_t crossfadeBlocks) {
    platform::precondition(crossfadeBlocks <= maxCrossfadeBlocks,
                           "ParameterNode.setSource: crossfadeBlocks above 1024");
    SourcePacket packet{source ? std::make_shared<GeneratorBox>(source) : nullptr, crossfadeBlocks};
    // Refused: the packet's box dies with it, here, and `source` reports what
    // the render will actually follow.
    if (!_sourceQueue.push(std::move(packet))) return false;
    _mainThreadSourceMirror = std::move(source);
    return true;
}

double ParameterNode::floatValue(const SynthGraph& graph) {
    (void)graph;
    return target();
}

BlockResult ParameterNode::computeSamples(const SynthGraph& graph, int count) {
    (void)graph;
    checkCount(count);
    // One read of the target serves the ramp and its end.
    const double target = this->target();
    const double from = _previousOutputValue;
    const bool written = count == _writtenCount && sameBits(from, _writtenFrom) && sameBits(target, _writtenTo);
    if (count > 0 && !written) {
        fillRamp(_result.channel(0), from, target, count);
        _writtenFrom = from;
        _writtenTo = target;
        _writtenCount = count;
    }
    if (count > 0) _previousOutputValue = target;
    return _result.view();
}

void ParameterNode::release(const SynthGraph& graph, std::shared_ptr<GeneratorBox>&& box) noexcept {
    if (box == nullptr) return;
    std::shared_ptr<void> reference(std::move(box));
    // Earlier refusals go first, so the queue sees boxes in release order.
    if (_heldCount == 0 && graph.handOff(reference, ReleaseQueue::parameterSources)) return;
    // A refused push leaves the reference with us: hold it rather than drop it
    // here, where dropping it could free the source.
    graph.engine->noteKillQueueOverflow();
    platform::precondition(_heldCount < heldCapacity, "ParameterNode: no room to hold a released source");
    _held[static_cast<std::size_t>(_heldCount++)] = std::move(reference);
}

void ParameterNode::retryHeld(const SynthGraph& graph) noexcept {
    int handed = 0;
    while (handed < _heldCount &&
           graph.handOff(_held[static_cast<std::size_t>(handed)], ReleaseQueue::parameterSources))
        ++handed;
    if (handed == 0) return;
    for (int i = handed; i < _heldCount; ++i)
        _held[static_cast<std::size_t>(i - handed)] = std::move(_held[static_cast<std::size_t>(i)]);
    _heldCount -= handed;
}

void ParameterNode::takeSourceChanges(const SynthGraph& graph) {
    if (_heldCount > 0) retryHeld(graph);
    // While the kill queue keeps refusing, changes wait in the ring (the
    // control side then sees refusals) rather than releasing more than the
    // node can hold.
    if (heldCapacity - _heldCount < releasesPerSourceChange) return;

    std::optional<SourcePacket> newest = _sourceQueue.drain();
    if (!newest) return;
    for (int i = 0; i < _sourceQueue.droppedCount(); ++i) release(graph, std::move(_sourceQueue.dropped(i)));
    if (_crossfadeBlocksRemaining > 0) {
        // The source fading in becomes the current one at full weight.
        release(graph, std::move(_crossfadeOldSlot));
        _crossfadeBlocksTotal = 0;
        _crossfadeBlocksRemaining = 0;
    }
    if (newest->crossfadeBlocks > 0) {
        _crossfadeOldSlot = std::move(_sourceSlot);
        _sourceSlot = std::move(newest->box);
        _crossfadeBlocksTotal = newest->crossfadeBlocks;
        _crossfadeBlocksRemaining = newest->crossfadeBlocks;
    } else {
        release(graph, std::move(_sourceSlot));
        _sourceSlot = std::move(newest->box);
    }
}

BlockResult ParameterNode::calculatedSamples(const SynthGraph& graph, int count) {
    if (servedFromCache(graph, count)) return _cachedResult;
    takeSourceChanges(graph);
    if (count == 0) return _result.view(0);

    double* out = _result.channel(0);
    if (_crossfadeBlocksRemaining > 0 || _sourceSlot) _writtenCount = 0;  // the paths below write the result
    if (_crossfadeBlocksRemaining > 0) {
        const double target = this->target();
        const double* incoming = nullptr;
        if (_sourceSlot) {
            incoming = _sourceSlot->generator->sampleBlock(graph, count, 0.0);
        } else {
            fillRamp(_crossfadeScratch.channel(0), _previousOutputValue, target, count);
            incoming = _crossfadeScratch.channel(0);
        }
        const double total = _crossfadeBlocksTotal;
        const double w = (total - _crossfadeBlocksRemaining + 0.5) / total;
        // The inputs are other generators' buffers (or the scratch), never ours.
        const double* __restrict in = incoming;
        double* __restrict o = out;
        if (_crossfadeOldSlot) {
            const double* __restrict old = _crossfadeOldSlot->generator->sampleBlock(graph, count, 0.0);
            for (int i = 0; i < count; ++i) o[i] = in[i] * w + old[i] * (1.0 - w);
        } else {
            const double fadingOut = target * (1.0 - w);
            for (int i = 0; i < count; ++i) o[i] = in[i] * w + fadingOut;
        }
        _previousOutputValue = out[count - 1];
        if (--_crossfadeBlocksRemaining == 0) {
            release(graph, std::move(_crossfadeOldSlot));
            _crossfadeBlocksTotal = 0;
        }
    } else if (_sourceSlot) {
        const double* samples = _sourceSlot->generator->sampleBlock(graph, count, 0.0);
        std::copy_n(samples, count, out);
        _previousOutputValue = out[count - 1];
    } else {
        computeSamples(graph, count);
    }
    _cachedResult = _result.view();
    return _cachedResult;
}

}  // namespace brellin
