#pragma once
// A routine's MIDI playback recorded by a JACK test client whose cycles move
// the engine rig's manual clock: at the end of every cycle the client sets the
// clock to the next cycle's frame time and holds the (synchronous) server
// until the routine has handed over what fell due and gone back to sleep, or
// is done. What the routine sends then goes out in the first cycle at or
// after its time, and onsets are a fact of frames, whatever the machine's load.
#include "Platform/ManualClock.h"
#include "tests/support/JackTestClient.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace fuzzmoor::test {

struct PacedMidiRecording {
    std::vector<JackTestClient::RecordedMidiEvent> heard;
    /// A cycle waited out the hold bound: the routine never went back to sleep.
    bool held = false;
};

/// Starts playback with `play` and records recorder 0 of `program` until
/// `expected` events came and `running` turned false. `idleSleepers` threads
/// sleep on `time` while no routine runs. An xrun or an expired hold is the
/// machine's doing and plays again (four attempts in all); a fault of the
/// player shows on every attempt.
PacedMidiRecording recordPacedPlayback(JackTestClient& program, platform::ManualClock& time,
                                       std::size_t idleSleepers, std::size_t expected,
                                       const std::function<bool()>& running, const std::function<void()>& play);

}  // namespace fuzzmoor::test
