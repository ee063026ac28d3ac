#pragma once
// The last node added to a section so far, shared by both of its lanes: every
// new node of the section goes right after it, whichever lane it joins, so the
// engine runs the section's nodes in the order they were appended.
#include <memory>

namespace brellin {
class Synthesizer;
}

namespace fuzzmoor {

struct SharedTail {
    /// First the section's splitter, then the last lane pedal added.
    std::shared_ptr<brellin::Synthesizer> node;
};

}  // namespace fuzzmoor
