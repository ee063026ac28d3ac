#pragma once
// An A/B section of a board: the splitter that opens it and its two lanes,
// which share the section's last node. The board closes it with a merger.
#include <memory>

namespace fuzzmoor {

class BranchChain;
class Splitter;
struct SharedTail;

struct ParallelSection {
    std::shared_ptr<Splitter> splitter;
    std::shared_ptr<BranchChain> branchA;
    std::shared_ptr<BranchChain> branchB;
    std::shared_ptr<SharedTail> sharedTail;
};

}  // namespace fuzzmoor
