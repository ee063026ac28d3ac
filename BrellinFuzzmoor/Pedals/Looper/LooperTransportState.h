#pragma once
// The four-track looper's transport phase, apart from the looper itself, so
// that what only shows the phase needs none of the looper's graph.

namespace fuzzmoor {

/// The looper's transport phase, in this order.
enum class LooperTransportState { clear, armedRecord, recordingMaster, armedClose, playing, stopped };

}  // namespace fuzzmoor
