#pragma once
// One cue of an event list: the processes it releases, then the ones it
// starts, each in order.
#include <memory>
#include <vector>

namespace brellin {

class BrellinProcess;

struct BrellinEvent {
    std::vector<std::shared_ptr<BrellinProcess>> starts{};
    std::vector<std::shared_ptr<BrellinProcess>> releases{};
};

}  // namespace brellin
