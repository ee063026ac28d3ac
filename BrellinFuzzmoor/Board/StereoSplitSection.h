#pragma once
// A stereo split or unzip section of a board: the splitter that opens it, its
// left and right lanes sharing the section's last node, the dry tap bus, and
// once the board closes it, the collector that routes the lanes out.
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinSynth/Buses/AudioBus.h"

#include <memory>

namespace brellin {
class Synthesizer;
}

namespace fuzzmoor {

class BranchChain;
class StereoRouteCollector;
struct SharedTail;

class StereoSplitSection {
public:
    StereoSplitSection(std::shared_ptr<brellin::Synthesizer> splitter, std::shared_ptr<BranchChain> left,
                       std::shared_ptr<BranchChain> right, std::shared_ptr<SharedTail> sharedTail,
                       brellin::AudioBus dryTapBus);
    ~StereoSplitSection();

    /// The StereoSplitter or the StereoUnzipSplitter.
    const std::shared_ptr<brellin::Synthesizer>& splitter() const { return _splitter; }
    const std::shared_ptr<BranchChain>& left() const { return _left; }
    const std::shared_ptr<BranchChain>& right() const { return _right; }
    const std::shared_ptr<SharedTail>& sharedTail() const { return _sharedTail; }
    brellin::AudioBus dryTapBus() const { return _dryTapBus; }
    /// Set when the section is closed.
    const std::shared_ptr<StereoRouteCollector>& collector() const { return _collector; }

    /// The collector's route once there is one, else the route it will get.
    StereoRoute route() const;
    void setRoute(StereoRoute route);

    /// Closing the section: the collector takes the pending route.
    void attachCollector(std::shared_ptr<StereoRouteCollector> collector);

private:
    std::shared_ptr<brellin::Synthesizer> _splitter;
    std::shared_ptr<BranchChain> _left;
    std::shared_ptr<BranchChain> _right;
    std::shared_ptr<SharedTail> _sharedTail;
    brellin::AudioBus _dryTapBus;
    std::shared_ptr<StereoRouteCollector> _collector;
    StereoRoute _pendingRoute = StereoRoute::stereo;
};

}  // namespace fuzzmoor
