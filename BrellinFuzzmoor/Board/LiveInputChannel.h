#pragma once
// The one check every reader of a live input channel makes before it touches
// a bus: the engine's input buses follow its output buses, so channel -1
// would read the last output bus (feedback) and a channel past the inputs
// someone else's bus. Router sources, the session's input feed, and the
// recording and tuner taps all go through it.
//
//   const int bus = liveInputBusIndex(*engine, channel);   // throws before anything is made
namespace brellin {
class SynthesisEngine;
}

namespace fuzzmoor {

/// Throws FuzzmoorError::liveInputRequiresInputChannels when
/// `numInputChannels` is below 1, else FuzzmoorError::inputChannelOutOfRange
/// (channel, numInputChannels) unless 0 <= channel < numInputChannels.
void checkLiveInputChannel(int channel, int numInputChannels);

/// The engine's audio bus of live input `channel`, checked as above against
/// the engine's input channels.
int liveInputBusIndex(const brellin::SynthesisEngine& engine, int channel);

}  // namespace fuzzmoor
