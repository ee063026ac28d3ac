#pragma once
// The master of an event list's run: scales the list's bus in place by the
// master amplitude through a lag. The lag starts at 0, so every run fades in
// over about `ampLag` seconds.
#include "BrellinSynth/Buses/AudioBus.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/LiveParam.h"

namespace brellin {

class EventListMasterSynth final : public SynthesizerBase {
public:
    EventListMasterSynth(AudioBus bus, double amp, double ampLag);

    void build() override;

    LiveParam& amp() { return _amp; }
    LiveParam& ampLag() { return _ampLag; }
    const AudioBus& bus() const { return _bus; }

private:
    LiveParam _amp{this, "_amp", 1.0};
    LiveParam _ampLag{this, "_ampLag", 0.1};
    AudioBus _bus;
};

}  // namespace brellin
