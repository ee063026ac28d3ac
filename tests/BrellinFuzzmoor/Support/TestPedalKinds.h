#pragma once
// Pedal kinds of the tests' own, one per behaviour the pedal core must show:
// each is as small as its point allows. Every kind records where it dies in
// the death record of the innermost live ScopedPedalDeathRecord.
//
//   ScopedPedalDeathRecord deaths(std::make_shared<DeathRecord>());
//   auto pedal = std::make_shared<NegatingTestPedal>();   // or through the registry by its name
#include "BrellinFuzzmoor/Midi/LooperTransport.h"
#include "BrellinFuzzmoor/Midi/MIDITransportPedal.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "tests/support/DestructorProbe.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor {
class ScopedPedalRegistration;
struct PedalKind;
}

namespace fuzzmoor::test {

/// Installs the record the test kinds made from now on note their deaths in;
/// the previous one returns when the scope ends.
class ScopedPedalDeathRecord {
public:
    explicit ScopedPedalDeathRecord(std::shared_ptr<DeathRecord> record);
    ~ScopedPedalDeathRecord();
    ScopedPedalDeathRecord(const ScopedPedalDeathRecord&) = delete;
    ScopedPedalDeathRecord& operator=(const ScopedPedalDeathRecord&) = delete;

    /// The record of the innermost live scope, or none.
    static std::shared_ptr<DeathRecord> current();

private:
    std::shared_ptr<DeathRecord> _previous;
};

/// Test-only white noise in [-1, 1) whose seed comes from a process-wide
/// counter at construction, so no two instances play the same sequence.
class CounterSeededNoise final : public brellin::AudioGenerator {
public:
    explicit CounterSeededNoise(double amplitude = 1.0);

    brellin::BlockResult computeSamples(const brellin::SynthGraph& graph, int count) override;
    std::uint64_t seed() const { return _seed; }

private:
    double _amplitude;
    std::uint64_t _seed;
    std::uint64_t _state;
};

/// The base's effect unchanged: wet equals dry.
class IdentityTestPedal : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Identity";
    explicit IdentityTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
};

/// wet = -dry.
class NegatingTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Negate";
    explicit NegatingTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

/// wet = dry + a quarter of CounterSeededNoise: it sounds on silence, and two
/// instances of its wet graph never agree.
class NoiseTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Noise";
    static constexpr double noiseAmplitude = 0.25;
    explicit NoiseTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

/// A widener: left x, right -x.
class WidenerTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Widener";
    explicit WidenerTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    PedalChannelKind channelKind() const override { return PedalChannelKind::widener; }
    StereoSignal wideEffect(const brellin::ValidGeneratorInput& input) override;
};

/// Stereo-native: the wet left side is the right input and the other way round.
class SwapperTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Swapper";
    explicit SwapperTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    PedalChannelKind channelKind() const override { return PedalChannelKind::stereoNative; }
    StereoSignal stereoEffect(const brellin::ValidGeneratorInput& left,
                              const brellin::ValidGeneratorInput& right) override;
};

/// Two knobs, a slider and an advanced knob; wet = dry x drive x trim.
class ControlsTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Controls";
    explicit ControlsTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalSlider> effectSliders() const override;
    std::vector<PedalKnob> advancedKnobs() const override;

    brellin::UIParam drive{this, "drive", 1.0};
    brellin::UIParam tone{this, "tone", 0.5};
    brellin::UIParam presence{this, "presence", 0.0};
    brellin::UIParam trim{this, "trim", 1.0};
};

/// A rebuild switch and a rebuild selector, beside a plain switch and a
/// toggle button that need no rebuild.
class RebuildTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Rebuild";
    explicit RebuildTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    std::vector<PedalSwitch> effectSwitches() const override;
    std::vector<PedalSelectorKnob> effectSelectors() const override;
    std::vector<PedalButton> effectButtons() const override;

    brellin::UIParam bright{this, "bright", 0.0};
    brellin::UIParam voicing{this, "voicing", 1.0};
    brellin::UIParam stages{this, "stages", 2.0};
    brellin::UIParam boost{this, "boost", 0.0};
};

/// One time parameter (seconds) and one rate parameter (Hz); wet = dry x time,
/// so a synced time shows on the output.
class SyncTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Sync";
    static constexpr PedalRange timeRange{0.01, 2.0};
    static constexpr PedalRange rateRange{0.1, 20.0};
    explicit SyncTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<TempoSyncableParam> tempoSyncableParams() const override;

    brellin::UIParam time{this, "time", 0.25};
    brellin::UIParam rate{this, "rate", 1.0};
};

/// Its graph hook throws a std::runtime_error with `message`.
class ThrowingTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Throwing";
    static constexpr const char* message = "the test kind's graph hook failed";
    explicit ThrowingTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
};

/// Builds as the identity kind until a test arms the kind; from then on its
/// graph hook throws a std::runtime_error with `message`, so a rig that
/// already holds one fails when it is built again.
class ArmedThrowingTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Armed Throwing";
    static constexpr const char* message = "the armed test kind's graph hook failed";
    explicit ArmedThrowingTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;

    /// Main thread. Every instance, made before or after, follows the flag.
    static void arm(bool armed);
};

/// One knob "Gain" over 0...10 that scales the wet signal by gain / 10; at
/// its default of 10 the wet signal is the input.
class KnobGainTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Knob Gain";
    static constexpr PedalRange gainRange{0.0, 10.0};
    explicit KnobGainTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalKnob> effectKnobs() const override;

    brellin::UIParam gain{this, "gain", gainRange.upper};
};

/// A looper's transport without a looper: every operation is noted in
/// `calls` ("pressLoop", "selectTrack(2)"...), the loop and tempo-sync flags
/// are switches of its own, and the tracks are what the test sets. Its wet
/// signal is its input.
class LooperTransportTestPedal final : public Pedal, public LooperTransport, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Looper Transport";
    explicit LooperTransportTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    std::vector<PedalSwitch> effectSwitches() const override;

    void pressLoop() override;
    void resetLoop() override;
    void stopPlayback() override;
    void toggleStopAtLoopEnd() override;
    void toggleReverse() override;
    const std::shared_ptr<brellin::UIParamNode>& loopOnNode() const override { return loopOn.node(); }
    const std::shared_ptr<brellin::UIParamNode>& syncToBeatNode() const override { return syncToBeat.node(); }
    PedalSwitch syncToTempoSwitch() const override;
    bool hasTrackBuffers() const override { return trackBuffers; }
    int selectedTrack() const override { return selected; }
    bool trackHasContent(int track) const override;
    void toggleTrackMute(int track) override;
    /// Notes the call and selects the track.
    void selectTrack(int track) override;

    brellin::UIParam loopOn{this, "loopOn", 0.0};
    brellin::UIParam syncToBeat{this, "syncToBeat", 0.0};
    bool trackBuffers = true;
    int selected = 0;
    std::vector<bool> trackContent = std::vector<bool>(LooperTransport::trackCount, false);
    std::vector<std::string> calls;
};

/// A pedal with one transport action, "Hold": each toggle is counted and
/// runs `onToggle` when set. Its wet signal is its input.
class TransportTestPedal final : public Pedal, public MIDITransportPedal, public DestructorProbe {
public:
    static constexpr const char* typeName = "Test Transport";
    explicit TransportTestPedal(int inputBus = 0, int outputBus = 0);
    std::string summary() const override;
    std::string midiTransportName() const override { return "Hold"; }
    void toggleMIDITransport() override;

    int toggles = 0;
    std::function<void()> onToggle;
};

/// Stands in, under whatever display name it is given, for a kind that saved
/// state names but the tests do not build: eight effect knobs and one
/// advanced knob (the shape of the high-gain amplifier whose older records
/// are migrated), a face without a Mix knob as an amplifier's has, and
/// wet = dry x the first knob. It is in no list of the test kinds: it has no
/// name of its own.
class StandInTestPedal final : public Pedal, public DestructorProbe {
public:
    static constexpr int effectKnobCount = 8;
    static constexpr double knobDefault = 0.5;
    static constexpr double advancedDefault = 0.25;

    explicit StandInTestPedal(std::string name, int inputBus = 0, int outputBus = 0);
    /// A registry row making this stand-in under `name`.
    static PedalKind kind(std::string name);

    std::string summary() const override;
    bool showsMixControl() const override { return false; }
    brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override;
    std::vector<PedalKnob> effectKnobs() const override;
    std::vector<PedalKnob> advancedKnobs() const override;

private:
    std::vector<std::unique_ptr<brellin::UIParam>> _knobs;
    brellin::UIParam _depth{this, "depth", advancedDefault};
};

/// A test kind by name, as a registry row makes it (both buses 0).
struct TestPedalKind {
    std::string name;
    std::function<std::shared_ptr<Pedal>()> make;
};

/// Every test kind, in the order above.
const std::vector<TestPedalKind>& testPedalKinds();

/// Registers every test kind under its type name for the scope, so a test
/// makes them by name as the board does; the kinds they stood in for return
/// when the scope ends.
class ScopedTestPedalRegistrations {
public:
    ScopedTestPedalRegistrations();
    ~ScopedTestPedalRegistrations();
    ScopedTestPedalRegistrations(const ScopedTestPedalRegistrations&) = delete;
    ScopedTestPedalRegistrations& operator=(const ScopedTestPedalRegistrations&) = delete;

private:
    std::vector<std::unique_ptr<ScopedPedalRegistration>> _registrations;
};

}  // namespace fuzzmoor::test
