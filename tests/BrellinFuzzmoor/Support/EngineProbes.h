#pragma once
// What board, chain and router tests read off the engine, and the bus
// shortage they fail operations with.
//
//   EXPECT_EQ(mainGroupOrder(engine), (std::vector<const void*>{feed.get(), pedal.get()}));
//   {
//       BusShortage shortage(engine.busAllocator(), 1);   // one bus left free
//       EXPECT_THROW(board.add(widener), brellin::BusAllocatorError);
//   }                                                    // the rest comes back
#include "BrellinSynth/Buses/AudioBus.h"

#include <vector>

namespace brellin {
class BusAllocator;
class SynthesisEngine;
}  // namespace brellin

namespace fuzzmoor::test {

/// The main group's children, by identity (the Synthesizer's address), in engine order.
std::vector<const void*> mainGroupOrder(brellin::SynthesisEngine& engine);

/// Takes every free bus but `keep`, and gives them back at the end of the scope.
class BusShortage {
public:
    BusShortage(brellin::BusAllocator& allocator, int keep);
    ~BusShortage();
    BusShortage(const BusShortage&) = delete;
    BusShortage& operator=(const BusShortage&) = delete;

private:
    brellin::BusAllocator& _allocator;
    std::vector<brellin::AudioBus> _taken;
};

}  // namespace fuzzmoor::test
