/*
 * Holds the parts of one stereo section and lets its route be set before the collector exists. An
 * early route waits in the pending value until attachCollector() hands it over; after that route()
 * reads the collector, so weights changed there directly show up too.
 */
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"

#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/SharedTail.h"
#include "BrellinFuzzmoor/Board/StereoRouteCollector.h"

namespace fuzzmoor {

StereoSplitSection::StereoSplitSection(std::shared_ptr<brellin::Synthesizer> splitter,
                                       std::shared_ptr<BranchChain> left, std::shared_ptr<BranchChain> right,
                                       std::shared_ptr<SharedTail> sharedTail, brellin::AudioBus dryTapBus)
    : _splitter(std::move(splitter)),
      _left(std::move(left)),
      _right(std::move(right)),
      _sharedTail(std::move(sharedTail)),
      _dryTapBus(dryTapBus) {}

StereoSplitSection::~StereoSplitSection() = default;

StereoRoute StereoSplitSection::route() const { return _collector ? _collector->route() : _pendingRoute; }

void StereoSplitSection::setRoute(StereoRoute route) {
    // Kept current even with a collector, so one attached later starts on the last route set here.
    _pendingRoute = route;
    if (_collector) _collector->setRoute(route);
}

void StereoSplitSection::attachCollector(std::shared_ptr<StereoRouteCollector> collector) {
    _collector = std::move(collector);
    // Replaces whatever route the collector came with; it must not be null.
    _collector->setRoute(_pendingRoute);
}

}  // namespace fuzzmoor
