/*
 * Checks that work given to runOnMain waits for the next pump even when the caller is already on
 * the main thread, and that an exception from it ends in the log.
 */
#include "BrellinSynth/Messaging/EngineDispatch.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

TEST(EngineDispatchTest, RunOnMainReturnsFirstAndLogsAFailure) {
    DrainedMainExecutor main;
    LogCapture log;
    bool ran = false;
    EngineDispatch::runOnMain("RoutineContext.add", [&] { ran = true; });
    EngineDispatch::runOnMain("RoutineContext.add", [] { throw std::runtime_error("no room"); });
    EXPECT_FALSE(ran);
    // Runs both closures; the second one's throw does not leave pump().
    main.pump();
    EXPECT_TRUE(ran);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"[Brellin] RoutineContext.add failed: no room"}));
}

}  // namespace
}  // namespace fuzzmoor::test
