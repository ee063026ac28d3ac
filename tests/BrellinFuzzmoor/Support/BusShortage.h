#pragma once
// Leaves only a few audio buses free for the length of a scope, so a board,
// chain or router operation can be failed at the bus it takes.
//
//   {
//       BusShortage shortage(engine.busAllocator(), 1);   // one bus left free
//       EXPECT_THROW(board.add(widener), brellin::BusAllocatorError);
//   }                                                    // the rest comes back
#include "BrellinSynth/Buses/AudioBus.h"

#include <vector>

namespace brellin {
class BusAllocator;
}

namespace fuzzmoor::test {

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
