/*
 * Builds, swaps and measures the windows that grains are read through, and turns durations and pan
 * settings into per-grain numbers. Windows are checked for one channel on the way in, both at
 * construction and on a swap. beginBlock takes up waiting swaps before it looks at the slot, so
 * its view describes the window this block reads.
 */
#include "BrellinSynth/Generators/Grains/GrainPool.h"

#include "BrellinSynth/Buffers/SharedTables.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "Platform/Precondition.h"

#include <numbers>
#include <utility>

namespace brellin {

namespace {

std::shared_ptr<BrellinBuffer> checkedWindow(std::shared_ptr<BrellinBuffer> window) {
    platform::precondition(window == nullptr || window->channelCount() == 1, "GrainPool: a window must be mono");
    return window;
}

GrainWindow viewOf(const BrellinBuffer& table) {
    const std::int64_t size = table.count();
    // A power of two shares no bits with the number below it: 1024 & 1023 is 0, giving mask 1023,
    // while 1000 & 999 is not, giving -1.
    return GrainWindow{table.data(), size, (size & (size - 1)) == 0 ? size - 1 : -1};
}

}  // namespace

GrainPool::GrainPool(std::shared_ptr<BrellinBuffer> window) : _windowSlot(checkedWindow(std::move(window))) {
    // Starts as a permutation of the slots; retiring only swaps entries, so each slot stays listed
    // exactly once.
    for (int i = 0; i < capacity; ++i) _activeIndices[static_cast<std::size_t>(i)] = i;
}

bool GrainPool::swapWindow(const std::shared_ptr<BrellinBuffer>& window, GraphEngine& engine) {
    return _windowSlot.swap(checkedWindow(window), engine);
}

GrainWindow GrainPool::beginBlock(const SynthGraph& graph) noexcept {
    _windowSlot.acquire(graph);
    if (const BrellinBuffer* window = _windowSlot.currentBuffer()) return viewOf(*window);
    return viewOf(*graph.engine->sharedTables().hanningTable());
}

GrainLength GrainPool::lengthFor(double duration, double sampleRate, std::int64_t longest, std::int64_t windowSize) {
    const double seconds = duration > minimumDuration ? duration : minimumDuration;
    const std::int64_t length = saturatedIndex(std::round(seconds * sampleRate), 1, longest);
    return GrainLength{length, static_cast<double>(windowSize) / static_cast<double>(length)};
}

PanGains GrainPool::pan(double pan, double spread, double u) {
    const double p = heldWithin(pan + spread * (2.0 * u - 1.0), -1.0, 1.0, 0.0);
    // Maps -1 ... 1 onto 0 ... pi/2; the centre gives pi/4 and two gains of about 0.707, whose
    // squares sum to 1.
    const double theta = (p + 1.0) * (std::numbers::pi / 4.0);
    return PanGains{std::cos(theta), std::sin(theta)};
}

}  // namespace brellin
