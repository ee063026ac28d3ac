/*
 * Holds what the four-channel panners share: the four-output construction, the one-channel
 * selectors and the zeroing of the output buffers.
 */
#include "BrellinSynth/Generators/Spatial/Pan4.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Vector.h"

namespace brellin {

Pan4::Pan4(const Parameters& parameters) : AudioGenerator(4), _mulAdd(parameters.mul, parameters.add) {}

std::shared_ptr<ChannelSelect::Audio> Pan4::frontLeft() { return ChannelSelect::audio(shared_from_this(), 0); }
std::shared_ptr<ChannelSelect::Audio> Pan4::frontRight() { return ChannelSelect::audio(shared_from_this(), 1); }
std::shared_ptr<ChannelSelect::Audio> Pan4::backRight() { return ChannelSelect::audio(shared_from_this(), 2); }
std::shared_ptr<ChannelSelect::Audio> Pan4::backLeft() { return ChannelSelect::audio(shared_from_this(), 3); }

BlockResult Pan4::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // The mul and add are not passed on here; the derived panners hand _mulAdd to finish
    // themselves.
    return finish(graph, count);
}

// Needed when a derived panner writes no samples, since finish would otherwise work on whatever
// the buffers held.
void Pan4::clearChannels(int count) noexcept {
    for (int c = 0; c < 4; ++c) platform::vec::clear(_result.channel(c), count);
}

}  // namespace brellin
