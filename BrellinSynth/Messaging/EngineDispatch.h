#pragma once
// Runs a throwing engine operation on the main thread on behalf of code that
// is elsewhere (routines, handlers) and cannot take the error back.
#include <functional>
#include <string>

namespace brellin {

class EngineDispatch {
public:
    /// Queues `operation` for the main thread and returns at once. If it
    /// throws, one line "[Brellin] <label> failed: <description>" is logged.
    static void runOnMain(std::string label, std::function<void()> operation);
};

}  // namespace brellin
