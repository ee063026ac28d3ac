#include "BrellinSynth/Messaging/EngineDispatch.h"

#include "Platform/Log.h"
#include "Platform/MainExecutor.h"

#include <exception>
#include <utility>

namespace brellin {

void EngineDispatch::runOnMain(std::string label, std::function<void()> operation) {
    // Always posted, even from the main thread: the caller has returned before
    // the operation runs, wherever it was called from.
    platform::MainExecutor::current().post([label = std::move(label), operation = std::move(operation)] {
        try {
            operation();
        } catch (const std::exception& error) {
            platform::logLine("[Brellin] " + label + " failed: " + error.what());
        } catch (...) {
            platform::logLine("[Brellin] " + label + " failed: unknown error");
        }
    });
}

}  // namespace brellin
