#include "BrellinFuzzmoor/Pedals/Looper/LoopTracks.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"

#include <utility>

namespace fuzzmoor {

LoopTracks::LoopTracks() = default;
LoopTracks::~LoopTracks() = default;

void LoopTracks::clear() {
    _tracks.clear();
    _written = false;
    _mastersDetached = false;
    _overdubsDetached = false;
}

void LoopTracks::erase(const std::shared_ptr<brellin::SynthesisEngine>& engine) {
    if (!_written) return;
    if (!engine) {
        for (const LoopTrack& track : _tracks) {
            track.buffer->clear();
            track.buffer->setLoopLength(track.buffer->count());
        }
        _written = false;
        return;
    }
    constexpr std::int64_t capacity = brellin::RTBufferSlot::pendingCapacity;
    // A recorder's detach and its later attach must both find room.
    const auto crowded = [](const std::shared_ptr<brellin::RecordBuffer::Audio>& recorder) {
        return recorder && recorder->pendingBufferPosts() >= capacity - 1;
    };
    for (const LoopTrack& track : _tracks) {
        if (track.player->pendingBufferPosts() >= capacity || crowded(track.masterRecorder) ||
            crowded(track.overdubRecorder)) {
            for (const LoopTrack& kept : _tracks) kept.buffer->setLoopLength(kept.buffer->count());
            return;
        }
    }
    for (LoopTrack& track : _tracks) {
        auto blank = std::make_shared<brellin::BrellinBuffer>(track.buffer->count(), 1);
        track.player->swapBuffer(blank, *engine);
        if (track.masterRecorder) track.masterRecorder->swapBuffer(nullptr, *engine);
        track.overdubRecorder->swapBuffer(nullptr, *engine);
        track.buffer = std::move(blank);
    }
    _mastersDetached = true;
    _overdubsDetached = true;
    _written = false;
}

void LoopTracks::attach(bool masters, bool overdubs, const std::shared_ptr<brellin::SynthesisEngine>& engine) {
    if (!engine) return;
    for (const LoopTrack& track : _tracks) {
        if (masters && _mastersDetached && track.masterRecorder) track.masterRecorder->swapBuffer(track.buffer, *engine);
        if (overdubs && _overdubsDetached) track.overdubRecorder->swapBuffer(track.buffer, *engine);
    }
    if (masters) _mastersDetached = false;
    if (overdubs) _overdubsDetached = false;
}

}  // namespace fuzzmoor
