#include "BrellinSynth/Queues/RetainQueue.h"

namespace brellin {

std::size_t RetainQueue::drain() {
    std::size_t released = 0;
    while (std::optional<std::shared_ptr<void>> reference = _queue.dequeue()) {
        reference->reset();  // the queue's reference goes here, on this thread
        ++released;
    }
    return released;
}

}  // namespace brellin
