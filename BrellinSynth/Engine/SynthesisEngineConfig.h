#pragma once
// The ten values an engine is built from. A plain record: it checks nothing and
// has no defaults; the engine checks the values once, as it is constructed.
#include "BrellinSynth/Engine/AudioDriver.h"

#include <memory>
#include <optional>

namespace brellin {

struct SynthesisEngineConfig {
    int blockSize;                         // frames per render call, at most 512
    std::optional<int> controlBlockSize;   // none: the driver's suggestion, else the block
    double sampleRate;
    int numOutputChannels;                 // the first audio buses
    int numInputChannels;                  // the audio buses right after the outputs
    int numAudioBuses;                     // hardware range included
    int numControlBuses;
    int eventQueueCapacity;                // a power of two; sizes the event and free queues
    int maxEventsPerBlock;
    std::unique_ptr<AudioDriver> driver;   // the engine takes ownership
};

}  // namespace brellin
