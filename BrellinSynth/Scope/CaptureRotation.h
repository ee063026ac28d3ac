#pragma once
// Which of three captures a single writer (the render thread) fills and which
// one readers (views, from any thread) copy, so that neither ever waits for
// the other and no reader's copy is ever torn. The captures' storage is the
// owner's; this only hands out their numbers, 0 to 2.
//
//   // writer
//   if (const int back = rotation.backCapture(); back >= 0) { fill(back); rotation.publish(); }
//   // reader
//   rotation.read([&](int capture) { copyOut(capture); });
//
// Three captures: the published one, the one being filled and a spare, so the
// writer always has somewhere to go that no reader is copying. Readers
// announce the capture they copy with a count per capture; after each
// publication the writer picks a capture nobody announced. Should slow readers
// hold both candidates at once, the writer has no back capture until the next
// publication point (backCapture() is -1): one capture goes by unpublished
// rather than be torn or allocated for.
#include <array>
#include <atomic>
#include <cstdint>

namespace brellin {

class CaptureRotation {
public:
    static constexpr int captureCount = 3;
    static constexpr int noCapture = -1;

    /// The writer starts on capture 0; capture 1 counts as published (all of
    /// a new owner's captures are zeros).
    CaptureRotation() = default;
    CaptureRotation(const CaptureRotation&) = delete;
    CaptureRotation& operator=(const CaptureRotation&) = delete;

    // ---- The writer -----------------------------------------------------------

    /// The capture to fill; noCapture while readers hold both others.
    int backCapture() const noexcept { return _back; }
    /// A publication point. With a back capture: publishes it (readers copy it
    /// from now on) and picks the next one nobody holds. Without one: only
    /// tries the pick again, publishing nothing.
    void publish() noexcept;

    // ---- Readers ----------------------------------------------------------------

    /// Runs `copy(capture)` on the last published capture while announcing it,
    /// so the writer leaves it alone until `copy` returns. `copy` must not throw.
    template <typename Copy>
    void read(Copy&& copy) const {
        const int capture = announceFront();
        copy(capture);
        _readers[static_cast<std::size_t>(capture)].fetch_sub(1, std::memory_order_seq_cst);
    }

    /// How many captures have been published so far.
    std::uint64_t publicationCount() const noexcept { return _publications.load(std::memory_order_acquire); }

private:
    /// Holds captures as a stalled reader would.
    friend struct CaptureRotationProbe;

    int announceFront() const noexcept;
    void pickBack(int published) noexcept;

    // The writer's only.
    int _back = 0;

    std::atomic<int> _front{1};
    mutable std::array<std::atomic<int>, captureCount> _readers{};
    std::atomic<std::uint64_t> _publications{0};
};

}  // namespace brellin
