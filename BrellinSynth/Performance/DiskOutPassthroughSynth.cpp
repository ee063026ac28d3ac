#include "BrellinSynth/Performance/DiskOutPassthroughSynth.h"

#include "BrellinSynth/Generators/Disk/DiskOut.h"
#include "BrellinSynth/Generators/Arrays/GeneratorArray.h"

#include <utility>

namespace brellin {

DiskOutPassthroughSynth::DiskOutPassthroughSynth(Stem stem) : _stem(std::move(stem)) {}

void DiskOutPassthroughSynth::build() {
    _diskOut = DiskOut::Audio::make({.source = input(_stem.routeBus, _stem.numChannels),
                                     .channelCount = _stem.numChannels,
                                     .url = _stem.file,
                                     .format = _stem.format,
                                     .ringFrames = 8192,
                                     .sampleRate = _stem.sampleRate});
}

}  // namespace brellin
