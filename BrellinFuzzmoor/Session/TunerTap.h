#pragma once
// The tuner's node: one audio bus through a 1200 Hz low-pass into the pitch
// capture, whose output goes to a control bus that nothing reads. That bus
// writer is the node's only root, so the engine pulls the whole chain every
// segment. The session adds it right after the engine's main group, outside
// the rig.
//
//   auto tap = std::make_shared<TunerTap>(TunerTap::Parameters{.inputBusIndex = 2, .scratchControlBus = bus});
//   engine->add(tap, brellin::NodePosition::after(engine->mainGroup()));
//   const double hz = tap->pitchCapture()->publishedFrequency();
#include "BrellinSynth/Buses/ControlBus.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"

#include <memory>

namespace fuzzmoor {

class TunerPitchCapture;

class TunerTap final : public brellin::SynthesizerBase {
public:
    struct Parameters {
        /// The audio bus analysed.
        int inputBusIndex = 0;
        brellin::ControlBus scratchControlBus{0, 1};
    };

    /// Keeps the tracker clear of the harmonics above a guitar's highest fundamentals.
    static constexpr double lowPassFrequency = 1200.0;
    static constexpr double lowPassQ = 0.707;

    /// Main thread; the caller adds it to the engine, which builds it.
    explicit TunerTap(Parameters parameters);
    ~TunerTap() override;

    int inputBusIndex() const { return _inputBusIndex; }
    const brellin::ControlBus& scratchControlBus() const { return _scratchControlBus; }
    /// The capture of the last build; null before one.
    const std::shared_ptr<TunerPitchCapture>& pitchCapture() const { return _pitchCapture; }

    void build() override;

private:
    const int _inputBusIndex;
    const brellin::ControlBus _scratchControlBus;
    std::shared_ptr<TunerPitchCapture> _pitchCapture;
};

}  // namespace fuzzmoor
