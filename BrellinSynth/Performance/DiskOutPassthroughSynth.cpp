/*
 * Builds a recorder that reads a stem's route bus and writes it to the stem's file, using one
 * channel count for both sides so that every channel read has its place in the file.
 */
#include "BrellinSynth/Performance/DiskOutPassthroughSynth.h"

#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Generators/Bus/In.h"

#include <memory>
#include <utility>

namespace brellin {

// Only stores the description; nothing touches the file until build().
DiskOutPassthroughSynth::DiskOutPassthroughSynth(Stem stem) : _stem(std::move(stem)) {}

void DiskOutPassthroughSynth::build() {
    // One reader of every channel: the recorder takes its pull as it is.
    _diskOut = DiskOut::Audio::make({.source = std::make_shared<In::Audio>(_stem.routeBus, _stem.numChannels),
                                     .channelCount = _stem.numChannels,
                                     .url = _stem.file,
                                     .format = _stem.format,
                                     .ringFrames = 8192,
                                     .sampleRate = _stem.sampleRate});
}

}  // namespace brellin
