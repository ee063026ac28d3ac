#include "BrellinSynth/Scope/CaptureRotation.h"

namespace brellin {

void CaptureRotation::publish() noexcept {
    if (_back == noCapture) {
        // That capture went by unpublished; try again for the next one.
        pickBack(_front.load(std::memory_order_seq_cst));
        return;
    }
    const int published = _back;
    _front.store(published, std::memory_order_seq_cst);
    _publications.fetch_add(1, std::memory_order_release);
    // Only after the store: a reader that announced itself on a candidate
    // either shows up in its count here or sees the new front and backs off.
    pickBack(published);
}

void CaptureRotation::pickBack(int published) noexcept {
    _back = noCapture;
    for (int candidate = 0; candidate < captureCount; ++candidate) {
        if (candidate != published && _readers[static_cast<std::size_t>(candidate)].load(std::memory_order_seq_cst) == 0) {
            _back = candidate;
            return;
        }
    }
}

int CaptureRotation::announceFront() const noexcept {
    for (;;) {
        const int capture = _front.load(std::memory_order_seq_cst);
        auto& count = _readers[static_cast<std::size_t>(capture)];
        count.fetch_add(1, std::memory_order_seq_cst);
        if (_front.load(std::memory_order_seq_cst) == capture) return capture;
        count.fetch_sub(1, std::memory_order_seq_cst);
    }
}

}  // namespace brellin
