#include "tests/support/PacedMidiPlayback.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace fuzzmoor::test {

namespace {

using namespace std::chrono_literals;

// Generous: only a hang runs into it.
constexpr auto hang = 30s;
// How long one cycle is held at most for the routine: far inside the
// server's client timeout, and far beyond any wait for a runnable thread.
constexpr auto holdBound = 1s;

}  // namespace

PacedMidiRecording recordPacedPlayback(JackTestClient& program, platform::ManualClock& time,
                                       std::size_t idleSleepers, std::size_t expected,
                                       const std::function<bool()>& running, const std::function<void()>& play) {
    const double rate = program.sampleRate();
    std::atomic<bool> held{false};
    program.pace([&](JackTestClient::Frame nextCycleStart) {
        // Nanoseconds of the frame time; never back, as frame times only grow.
        const auto at = std::chrono::nanoseconds(std::int64_t(double(nextCycleStart) * 1e9 / rate));
        if (at > time.now()) time.set(at);
        // Asleep again on a later deadline, or done: nothing more is due.
        const auto settled = [&] { return !running() || time.sleeperCount() > idleSleepers; };
        const auto until = std::chrono::steady_clock::now() + holdBound;
        while (!settled()) {
            if (std::chrono::steady_clock::now() > until) {
                held = true;
                return;
            }
            std::this_thread::yield();
        }
    });

    PacedMidiRecording recording;
    for (int attempt = 1;; ++attempt) {
        const std::uint64_t xruns = program.xrunCount();
        held = false;
        program.clearMidiRecording(0);
        play();
        const bool whole =
            program.waitForMidiEvents(0, expected, hang) && eventually(program, [&] { return !running(); }, hang);
        recording.heard = program.midiRecording(0);
        if (!whole || (program.xrunCount() == xruns && !held) || attempt == 4) break;
    }
    program.pace({});
    recording.held = held;
    return recording;
}

}  // namespace fuzzmoor::test
