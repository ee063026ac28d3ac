#pragma once
// The values an engine is built from. A plain record: it checks nothing, and
// only the clock has a default; the engine checks the values once, as it is
// constructed.
#include "BrellinSynth/Engine/Core/AudioDriver.h"
#include "Platform/Clock.h"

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
    // Runs the engine's worker timers and stamps the render load (host time in ns).
    std::shared_ptr<platform::MonotonicClock> clock = platform::SystemClock::shared();
};

}  // namespace brellin
