#pragma once
// The engine's node order as the node-tree mirror shows it, compared by
// identity: a test builds the order it expects from its own node pointers.
//
//   EXPECT_EQ(mainGroupOrder(engine), (std::vector<const void*>{feed.get(), pedal.get()}));
#include <vector>

namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor::test {

/// The main group's children, by identity, in engine order.
std::vector<const void*> mainGroupOrder(brellin::SynthesisEngine& engine);

}  // namespace fuzzmoor::test
