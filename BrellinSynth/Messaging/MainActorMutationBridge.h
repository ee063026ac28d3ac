#pragma once
// Runs a closure on the main thread for code that is elsewhere (handlers on
// their queues, routines on their threads), where node-tree changes and
// parameter updates must happen. On the main thread the closure runs at once,
// ahead of work already queued there; from any other thread the caller waits
// until the main thread has pumped it, and gets its value or its exception
// back unchanged.
//
// Waiting is the catch: a thread the main thread may itself be waiting for
// must not use the bridge, or neither would ever go on.
#include "Platform/MainExecutor.h"

#include <type_traits>
#include <utility>

namespace brellin {

class MainActorMutationBridge {
public:
    template <typename Work>
    static std::invoke_result_t<std::decay_t<Work>&> run(Work&& work) {
        platform::MainExecutor& main = platform::MainExecutor::current();
        if (main.isMainThread()) {
            std::decay_t<Work> local(std::forward<Work>(work));
            return onMain(local);
        }
        return main.sync([body = std::decay_t<Work>(std::forward<Work>(work))]() mutable { return onMain(body); });
    }

private:
    template <typename Body>
    static std::invoke_result_t<Body&> onMain(Body& body) {
        assertMainThread();
        return body();
    }

    /// Stops the program when the caller is not the main thread: the bridge
    /// took a path it cannot take.
    static void assertMainThread();
};

}  // namespace brellin
