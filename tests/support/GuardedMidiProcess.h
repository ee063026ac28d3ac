#pragma once
// Puts a MIDI backend's process routine under the allocation guard: JACK's
// thread is watched while the routine runs and at no other time, so the
// verdict is on our routine, not on the server client's own locking around it.
//
//   GuardedMidiProcess seam;
//   platform::JackMidiBackend backend({.processSeam = &seam});
//   AllocationGuard guard;                 // collects the verdict
//   const AllocationGuard::Pause testThread;
#include "Platform/Midi/JackMidiBackend.h"
#include "tests/support/AllocationGuard.h"

#include <atomic>
#include <cstdint>

namespace fuzzmoor::test {

class GuardedMidiProcess final : public platform::MidiProcessSeam {
public:
    void enter() noexcept override { AllocationGuard::markThisThread(true); }
    void leave() noexcept override {
        AllocationGuard::markThisThread(false);
        _runs.fetch_add(1, std::memory_order_relaxed);
    }
    /// How often the routine ran.
    std::uint64_t runs() const noexcept { return _runs.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> _runs{0};
};

}  // namespace fuzzmoor::test
