// Handlers installed and removed while a render thread dispatches: no handler
// is used after it died, and none dies on the render thread. Also built under
// the thread sanitizer (tests/ThreadSanitizer), where the allocation guard
// stays out.
#include "BrellinSynth/PlugIn/MIDIHandler.h"
#ifndef FUZZMOOR_THREAD_SANITIZER
#include "tests/support/AllocationGuard.h"
#endif

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <thread>

namespace fuzzmoor::test {
namespace {

using brellin::MIDIMessage;
using brellin::plugin::RenderEvent;

TEST(MIDIHandlerTest, HandlersChangeHandsWhileTheRenderThreadDispatches) {
    brellin::_MIDIHandlerStorage storage;
    std::array<RenderEvent, 2> events{};
    events[0].data[0] = 0x90;
    events[0].data[1] = 60;
    events[0].data[2] = 1;
    events[1].eventSampleTime = 1;
    events[1].data[0] = 0x80;
    events[1].data[1] = 60;
    events[0].next = &events[1];
    std::atomic<bool> done{false};
    std::atomic<std::int64_t> delivered{0};
    {
#ifndef FUZZMOOR_THREAD_SANITIZER
        const AllocationGuard guard;  // collects the render thread's verdict
        const AllocationGuard::Pause testThread;
#endif
        std::thread render([&] {
#ifndef FUZZMOOR_THREAD_SANITIZER
            const AllocationGuard::ThreadScope guarded;
#endif
            for (int call = 0; call < 100000; ++call) {
                const brellin::_MIDIHandlerStorage::ReadScope scope(storage);
                brellin::dispatchMIDIEvents(events.data(), scope.handler());
            }
            done = true;
        });
        for (int round = 0; round < 10000; ++round) {
            // A handler whose captured state is large enough to live on the heap.
            std::array<std::int64_t, 8> state{};
            state[0] = round;
            storage.setHandler([&delivered, state](const MIDIMessage&, std::int64_t) { delivered += 1 + state[7]; });
            if (round % 3 == 0) storage.setHandler({});
        }
        render.join();
    }
    EXPECT_TRUE(done);
    EXPECT_FALSE(static_cast<bool>(storage.handler()));  // the last round removed it
}

}  // namespace
}  // namespace fuzzmoor::test
