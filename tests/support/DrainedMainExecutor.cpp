/*
 * Swaps in a main executor on a manual clock for the guard's lifetime, and runs its leftover work
 * before handing back.
 */
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

namespace fuzzmoor::test {

DrainedMainExecutor::DrainedMainExecutor(std::size_t drainRounds)
    : _drainRounds(drainRounds),
      _clock(std::make_shared<platform::ManualClock>()),
      _executor(std::make_shared<platform::MainExecutor>(_clock)),
      _previous(platform::MainExecutor::install(_executor)) {}

DrainedMainExecutor::~DrainedMainExecutor() {
    // Drained while still installed, so work that posts to the current executor lands here and
    // runs too.
    drain();
    if (_previous)
        platform::MainExecutor::install(_previous);
    else
        platform::MainExecutor::install(std::make_shared<platform::MainExecutor>());
}

std::size_t DrainedMainExecutor::advance(platform::Nanoseconds step) {
    _clock->advance(step);
    return pump();
}

bool DrainedMainExecutor::drain() {
    // The empty pump counts as a round: with 1000 rounds, at most 999 may find work.
    for (std::size_t round = 0; round < _drainRounds; ++round) {
        if (_executor->pump() == 0)
            return true;
    }
    ADD_FAILURE() << "main-thread work kept posting more work through " << _drainRounds << " pumps";
    return false;
}

}  // namespace fuzzmoor::test
