#pragma once
// What the loopers share about their tracks: each track is one loop buffer
// and the generators that record and play it, and erasing a looper never
// writes a buffer the render may be using. Every track gets a blank buffer
// instead; the render takes it up through the generators' slots and the old
// one dies on the engine's free worker once the render has let go of it.
//
// The player takes its blank buffer at its next compute. The recorders take
// none for now, so what they still record while their run falls to 0 goes
// nowhere; each is handed its blank buffer again when the looper starts it
// (attach), before it records a frame. Main thread.
#include <cstdint>
#include <memory>
#include <vector>

namespace brellin {
class BrellinBuffer;
class SynthesisEngine;
namespace PlayBuffer {
class Audio;
}
namespace RecordBuffer {
class Audio;
}
}  // namespace brellin

namespace fuzzmoor {

/// One loop buffer and the generators on it.
struct LoopTrack {
    std::shared_ptr<brellin::BrellinBuffer> buffer;
    /// Records a take once through the buffer; none on a track that takes none.
    std::shared_ptr<brellin::RecordBuffer::Audio> masterRecorder;
    /// Runs while the loop plays: rewrites each frame unchanged, or mixes the
    /// input in while its overdub gate is open.
    std::shared_ptr<brellin::RecordBuffer::Audio> overdubRecorder;
    std::shared_ptr<brellin::PlayBuffer::Audio> player;
};

class LoopTracks {
public:
    LoopTracks();
    ~LoopTracks();

    std::vector<LoopTrack>& all() { return _tracks; }
    const std::vector<LoopTrack>& all() const { return _tracks; }
    /// A new graph build: no track, nothing written.
    void clear();
    void add(LoopTrack track) { _tracks.push_back(std::move(track)); }

    /// Something may be recorded from now on, so the next erase must act.
    void noteWritten() { _written = true; }
    /// Blanks every track and sets its loop length back to its frame count.
    /// Without an engine nothing renders, and the buffers are cleared in
    /// place. When a generator's slot still holds posts the render has not
    /// taken, blank buffers would pile up unplayed: the old buffers stay, only
    /// their loop length goes back (the next take overwrites what they hold).
    void erase(const std::shared_ptr<brellin::SynthesisEngine>& engine);
    /// Hands the take recorders (`masters`) and the overdub recorders
    /// (`overdubs`) their buffers again after an erase.
    void attach(bool masters, bool overdubs, const std::shared_ptr<brellin::SynthesisEngine>& engine);

private:
    std::vector<LoopTrack> _tracks;
    bool _written = false;
    // Since an erase the recorders hold no buffer, until attached.
    bool _mastersDetached = false;
    bool _overdubsDetached = false;
};

}  // namespace fuzzmoor
