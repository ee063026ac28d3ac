#pragma once
// What the loopers share about their tracks: each track is one loop buffer
// and the generators that record and play it, and erasing a looper never
// writes a buffer the render may be using. Every track written since it was
// made or last erased gets a blank buffer instead (a track nothing wrote is
// blank already and keeps its own); the render takes it up through the
// generators' slots and the old one dies on the engine's free worker once
// the render has let go of it.
//
// The player takes its blank buffer at its next compute. The recorders take
// none for now, so what they still record while their run falls to 0 goes
// nowhere; each is handed its blank buffer again when the looper starts it
// (attach), before it records a frame. Main thread.
#include <cstddef>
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
    /// Runs while the loop plays: rewrites each frame unchanged (writes
    /// nothing), or mixes the input in while its overdub gate is open.
    std::shared_ptr<brellin::RecordBuffer::Audio> overdubRecorder;
    std::shared_ptr<brellin::PlayBuffer::Audio> player;
};

class LoopTracks {
public:
    LoopTracks();
    ~LoopTracks();

    const std::vector<LoopTrack>& all() const { return _tracks; }
    /// A new graph build: no track, nothing written.
    void clear();
    void add(LoopTrack track);

    /// Something may be recorded into every track (or track `index` of
    /// all()) from now on, so the next erase must blank it.
    void noteWritten();
    void noteWritten(std::size_t index);
    /// Blanks every written track and sets every loop length back to its
    /// frame count. Without an engine nothing renders, and the buffers are
    /// cleared in place. When a generator's slot still holds posts the render
    /// has not taken, blank buffers would pile up unplayed: the old buffers
    /// stay, only their loop length goes back (the next take overwrites what
    /// they hold).
    void erase(const std::shared_ptr<brellin::SynthesisEngine>& engine);
    /// Hands the take recorders (`masters`) and the overdub recorders
    /// (`overdubs`) their buffers again after an erase.
    void attach(bool masters, bool overdubs, const std::shared_ptr<brellin::SynthesisEngine>& engine);

private:
    struct State {
        bool written = false;
        // Since an erase the recorder holds no buffer, until attached.
        bool masterDetached = false;
        bool overdubDetached = false;
    };

    std::vector<LoopTrack> _tracks;
    std::vector<State> _states;
};

}  // namespace fuzzmoor
