/*
 * Keeps the loop tracks and, at the same index in a second vector, what has happened to each:
 * written, or a recorder left without its buffer. Writes are noted as they are asked for, erase()
 * exchanges the written tracks' buffers and detaches their recorders, and attach() must run before
 * those recorders record again.
 */
#include "BrellinFuzzmoor/Pedals/Looper/LoopTracks.h"

#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Buffers/RTBufferSlot.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"

#include <algorithm>
#include <utility>

namespace fuzzmoor {

LoopTracks::LoopTracks() = default;
LoopTracks::~LoopTracks() = default;

void LoopTracks::clear() {
    _tracks.clear();
    _states.clear();
}

void LoopTracks::add(LoopTrack track) {
    _tracks.push_back(std::move(track));
    _states.emplace_back();
}

void LoopTracks::noteWritten() {
    for (State& state : _states) state.written = true;
}

void LoopTracks::noteWritten(std::size_t index) {
    if (index < _states.size()) _states[index].written = true;
}

void LoopTracks::erase(const std::shared_ptr<brellin::SynthesisEngine>& engine) {
    // This comes before any early return, so the loop lengths go back even when no buffer is
    // exchanged.
    for (const LoopTrack& track : _tracks) track.buffer->setLoopLength(track.buffer->count());
    if (!engine) {
        for (std::size_t i = 0; i < _tracks.size(); ++i) {
            if (!_states[i].written) continue;
            _tracks[i].buffer->clear();
            _states[i].written = false;
        }
        return;
    }
    constexpr std::int64_t capacity = brellin::RTBufferSlot::pendingCapacity;
    // A recorder's detach and its later attach must both find room.
    const auto crowded = [](const std::shared_ptr<brellin::RecordBuffer::Audio>& recorder) {
        // erase() posts one buffer change and attach() another: with a capacity of 8, say, a
        // recorder with 7 posts waiting has room for one only and counts as crowded.
        return recorder && recorder->pendingBufferPosts() >= capacity - 1;
    };
    // The tracks are all checked before the first swap, so they are exchanged together or not at
    // all; on return the written flags stay set and the next erase tries again.
    for (const LoopTrack& track : _tracks)
        if (track.player->pendingBufferPosts() >= capacity || crowded(track.masterRecorder) ||
            crowded(track.overdubRecorder))
            return;
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        State& state = _states[i];
        if (!state.written) continue;
        LoopTrack& track = _tracks[i];
        auto blank = std::make_shared<brellin::BrellinBuffer>(track.buffer->count(), 1);
        track.player->swapBuffer(blank, *engine);
        if (track.masterRecorder) track.masterRecorder->swapBuffer(nullptr, *engine);
        track.overdubRecorder->swapBuffer(nullptr, *engine);
        track.buffer = std::move(blank);
        // masterDetached stays false on a track without a take recorder, which keeps attach() from
        // using a null pointer.
        state = State{.written = false, .masterDetached = track.masterRecorder != nullptr, .overdubDetached = true};
    }
}

void LoopTracks::attach(bool masters, bool overdubs, const std::shared_ptr<brellin::SynthesisEngine>& engine) {
    if (!engine) return;
    for (std::size_t i = 0; i < _tracks.size(); ++i) {
        const LoopTrack& track = _tracks[i];
        State& state = _states[i];
        if (masters && state.masterDetached) {
            track.masterRecorder->swapBuffer(track.buffer, *engine);
            state.masterDetached = false;
        }
        if (overdubs && state.overdubDetached) {
            track.overdubRecorder->swapBuffer(track.buffer, *engine);
            state.overdubDetached = false;
        }
    }
}

}  // namespace fuzzmoor
