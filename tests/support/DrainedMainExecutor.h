#pragma once
// Makes the test thread the main thread for one test: installs a fresh main
// executor on a manual clock and puts the previous one back afterwards. At
// the end it runs what is left, and fails the test when work keeps posting
// more work past a bound (a main-thread livelock).
//
//   DrainedMainExecutor main;
//   ... code that posts to platform::MainExecutor::current() ...
//   main.pump();                      // run what is due now
//   main.advance(100ms);              // move the clock, then pump
#include "Platform/MainExecutor.h"
#include "Platform/ManualClock.h"

#include <cstddef>
#include <memory>

namespace fuzzmoor::test {

class DrainedMainExecutor {
public:
    explicit DrainedMainExecutor(std::size_t drainRounds = 1000);
    ~DrainedMainExecutor();
    DrainedMainExecutor(const DrainedMainExecutor&) = delete;
    DrainedMainExecutor& operator=(const DrainedMainExecutor&) = delete;

    platform::MainExecutor& executor() { return *_executor; }
    platform::ManualClock& clock() { return *_clock; }
    const std::shared_ptr<platform::ManualClock>& sharedClock() const { return _clock; }

    /// One pump: runs what is queued and the timers due now. Returns how many ran.
    std::size_t pump() { return _executor->pump(); }
    /// Moves the manual clock forward, then pumps.
    std::size_t advance(platform::Nanoseconds step);
    /// Pumps until a pump runs nothing; false (and a test failure) when that
    /// does not happen within the bound.
    bool drain();

private:
    std::size_t _drainRounds;
    std::shared_ptr<platform::ManualClock> _clock;
    std::shared_ptr<platform::MainExecutor> _executor;
    std::shared_ptr<platform::MainExecutor> _previous;
};

}  // namespace fuzzmoor::test
