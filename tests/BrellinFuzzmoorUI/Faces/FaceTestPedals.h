#pragma once
// The pedals the face parts are tried on, each as small as its point allows,
// and a coordinator on the stepping driver to play them: live input channel
// 0 in, output bus 0 kept block by block.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/Session/UndoCoordinator.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/SteppedInput.h"

#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor::test {

/// wet = the input delayed by its "Time" knob, a time parameter that can
/// follow the tempo. No latency of its own: an impulse comes out exactly
/// Time later.
class EchoTestPedal final : public Pedal {
public:
    static constexpr const char* typeName = "Test Echo";
    static constexpr PedalRange timeRange{0.02, 2.0};
    explicit EchoTestPedal(int inputBus = 0, int outputBus = 0);
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;

    brellin::UIParam time{this, "time", 0.25};
};

/// wet = input x its "Level" selector's stop. Beside it a four-option
/// "Shape" switch, a tempo-dependent "Sync" switch and a "Voicing" selector
/// that rebuilds the pedal; none of those changes the sound.
class SteppedTestPedal final : public Pedal {
public:
    static constexpr const char* typeName = "Test Stepped";
    static constexpr double levels[] = {0.1, 0.25, 0.5, 0.75, 1.0};
    explicit SteppedTestPedal(int inputBus = 0, int outputBus = 0);
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    std::vector<PedalSwitch> effectSwitches() const override;

    PedalSelectorKnob levelSelector() const { return effectSelectors().at(0); }
    PedalSelectorKnob voicingSelector() const { return effectSelectors().at(1); }
    PedalSwitch shapeSwitch() const { return effectSwitches().at(0); }
    PedalSwitch syncSwitch() const { return effectSwitches().at(1); }

    brellin::UIParam level{this, "level", levels[0]};
    brellin::UIParam voicing{this, "voicing", 0.0};
    brellin::UIParam shape{this, "shape", 0.0};
    brellin::UIParam sync{this, "sync", 0.0};
};

/// A pedal of whatever shape a layout check needs: `knobs` knobs "K1"...,
/// `switches` switches "S1"... ("Off" and "On" unless told), `sliders` sliders "F1"...,
/// `selectors` three-stop selectors "Sel1"..., `advanced` advanced knobs
/// "A1"..., with or without a Mix knob, `units` wide; with `syncedKnob` its
/// first knob's parameter can follow the tempo. Its wet signal is its input.
class ShapedTestPedal final : public Pedal {
public:
    struct Shape {
        int units = 1;
        bool mix = true;
        int knobs = 0;
        int switches = 0;
        int sliders = 0;
        int selectors = 0;
        int advanced = 0;
        bool syncedKnob = false;
        std::string name = "Test Shaped";
        std::string summary = {};
        std::vector<std::string> switchOptions = {"Off", "On"};
    };

    explicit ShapedTestPedal(Shape shape);

    std::string summary() const override { return _shape.summary; }
    bool showsMixControl() const override { return _shape.mix; }
    int widthUnits() const override { return _shape.units; }
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    std::vector<PedalSlider> effectSliders() const override;
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    std::vector<PedalKnob> advancedKnobs() const override;
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;

private:
    std::vector<brellin::UIParam*> params(const std::string& prefix) const;

    Shape _shape;
    std::vector<std::unique_ptr<brellin::UIParam>> _params;
};

/// A coordinator with one board on the stepping driver (48 kHz, block 512,
/// control block 64), the test pedals registered by name, live input 0 in.
class FaceRig {
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    FaceRig();
    ~FaceRig();
    FaceRig(const FaceRig&) = delete;
    FaceRig& operator=(const FaceRig&) = delete;

    /// A board holding one pedal of `type`; the pedal as built.
    std::shared_ptr<Pedal> addPedal(const std::string& type);
    /// The first pedal of the first board as it is now (undo may rebuild it).
    std::shared_ptr<Pedal> pedal() const;

    void start();
    void setInput(SteppedInput::Signal signal) { _input.setSignal(std::move(signal)); }
    /// Output bus 0 over `blocks` blocks, the render thread under the allocation guard.
    std::vector<float> renderGuarded(int blocks);

    DrainedMainExecutor& main() { return _rig.main; }

private:
    ScopedPedalRegistration _echo;
    ScopedPedalRegistration _stepped;
    EngineRig _rig;
    SteppedInput _input{blockSize};

public:
    std::shared_ptr<Fuzzmoor> fuzzmoor;
    std::shared_ptr<UndoCoordinator> undo;
};

/// Root mean square of `samples` in decibels.
double rmsDecibels(const std::vector<float>& samples);

}  // namespace fuzzmoor::test
