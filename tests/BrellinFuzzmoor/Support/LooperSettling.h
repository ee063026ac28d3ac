#pragma once
// Waiting for the four-track looper's routines without depending on how fast
// their threads run. A step that waits for a beat runs on a routine of its
// own that sleeps on the engine's manual clock: the wait moves that clock 10
// ms at a time (what the routines hand the main thread runs on each move)
// until every routine has done what the engine's sample time asks of it.
//
//   looper->pressLoop();
//   settleLooper(*looper, rig.main(), rig.engine());   // before each block rendered
#include "BrellinFuzzmoor/Pedals/Looper/LooperPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/support/DrainedMainExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fuzzmoor::test {

/// Returns once a step whose stamps are due has posted them and a step whose
/// sample the engine has reached has come to pass; a generous real-time
/// bound (never a fixed sleep) fails the test when a routine never acts.
inline void settleLooper(const LooperPedal& looper, DrainedMainExecutor& main, const brellin::SynthesisEngine& engine) {
    using Waiting = LooperPedal::WaitingStep;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const Waiting which : {Waiting::transport, Waiting::cueStop, Waiting::reverse}) {
        for (;;) {
            const auto step = looper.waitingStep(which);
            if (!step) break;
            const std::int64_t now = engine.currentTime();
            const bool arrived = step->beat <= now;
            const bool stampsDue = !step->posted && now >= step->beat - looper.stampLead();
            if (!arrived && !stampsDue) break;
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "a routine did not act in time";
                return;
            }
            main.advance(std::chrono::milliseconds(10));
            std::this_thread::yield();
        }
    }
}

}  // namespace fuzzmoor::test
