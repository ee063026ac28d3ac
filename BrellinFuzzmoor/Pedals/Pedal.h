#pragma once
// The base of every effect pedal and amplifier model on a board: an engine
// synthesizer that reads one or two audio buses, runs the wet graph its kind
// supplies, and passes each side through the one stage every pedal shares:
// an equal-power dry/wet mix, a click-free bypass crossfade and an output
// level. A kind overrides one graph hook for its channel kind and lists its
// controls; the base builds the rest.
//
//   class Boost final : public Pedal {
//   public:
//       Boost(int inputBus, int outputBus) : Pedal({.name = "Boost", .inputBus = inputBus, .outputBus = outputBus}) {}
//       brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input) override {
//           return input * _gain.node();
//       }
//       std::vector<PedalKnob> effectKnobs() const override { return {{"Gain", _gain.node(), {0.0, 4.0}}}; }
//   private:
//       brellin::UIParam _gain{this, "_gain", 2.0};
//   };
//
// Everything here runs on the main thread; the audio thread only runs the
// graph that build() makes and reads values through the parameter nodes.
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "Platform/Uuid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {
class BrellinClock;
class SynthesisEngine;
}  // namespace brellin

namespace fuzzmoor {

/// How a pedal's wet graph maps input sides to output sides.
enum class PedalChannelKind {
    mono,          ///< one in, one out; on a stereo lane the graph runs once per side
    widener,       ///< one in, two different outs
    stereoNative,  ///< two in, two out
};

/// A left and a right signal, as the stereo graph hooks return them.
struct StereoSignal {
    brellin::ValidGeneratorInput left;
    brellin::ValidGeneratorInput right;
};

class Pedal : public brellin::SynthesizerBase {
public:
    struct Parameters {
        /// The kind's display name, which is also its registry key.
        std::string name;
        int inputBus = 0;
        int outputBus = 0;
        double initialMix = 1.0;
    };

    /// Bypass fades never run shorter than one sample at 48 kHz.
    static constexpr double minBypassFadeTime = 1.0 / 48000.0;
    /// position = value x bipolarSpan - bipolarOffset maps 0...1 onto a crossfade's -1...1.
    static constexpr double bipolarSpan = 2.0;
    static constexpr double bipolarOffset = 1.0;

    explicit Pedal(Parameters parameters);
    ~Pedal() override;

    // ---- The shared stage's live parameters ----------------------------------

    /// Dry/wet balance: 0 dry only, 1 wet only.
    double mix() const;
    void setMix(double value);
    const std::shared_ptr<brellin::UIParamNode>& mixNode() const { return _mix.node(); }
    /// 0 engaged, 1 bypassed.
    double bypass() const;
    void setBypass(double value);
    const std::shared_ptr<brellin::UIParamNode>& bypassNode() const { return _bypass.node(); }
    /// Linear output gain, applied bypassed too.
    double level() const;
    void setLevel(double value);
    const std::shared_ptr<brellin::UIParamNode>& levelNode() const { return _level.node(); }

    // ---- Identity and wiring -------------------------------------------------

    /// Identity in saved state, MIDI bindings and undo; a recalled pedal keeps its saved one.
    const platform::Uuid& id() const { return _id; }
    void setId(platform::Uuid id) { _id = id; }
    const std::string& displayName() const { return _displayName; }
    /// A resource the kind loads (saved with the pedal); the base only stores it.
    const std::optional<std::string>& resourcePath() const { return _resourcePath; }
    void setResourcePath(std::optional<std::string> path) { _resourcePath = std::move(path); }
    /// The rate the wet graph is built for, set by whoever wires the pedal.
    double sampleRate() const { return _sampleRate; }
    void setSampleRate(double rate) { _sampleRate = rate; }
    /// Held weakly: either may be gone, so every use checks.
    std::shared_ptr<brellin::BrellinClock> clock() const { return _clock.lock(); }
    void setClock(std::weak_ptr<brellin::BrellinClock> clock) { _clock = std::move(clock); }
    std::shared_ptr<brellin::SynthesisEngine> hostEngine() const { return _hostEngine.lock(); }
    void setHostEngine(std::weak_ptr<brellin::SynthesisEngine> engine) { _hostEngine = std::move(engine); }

    int inputBus() const { return _inputBus; }
    void setInputBus(int bus) { _inputBus = bus; }
    int outputBus() const { return _outputBus; }
    void setOutputBus(int bus) { _outputBus = bus; }
    /// None: the right side reads inputBus too.
    std::optional<int> inputBusRight() const { return _inputBusRight; }
    void setInputBusRight(std::optional<int> bus) { _inputBusRight = bus; }
    /// None: the pedal writes one output only.
    std::optional<int> outputBusRight() const { return _outputBusRight; }
    void setOutputBusRight(std::optional<int> bus) { _outputBusRight = bus; }
    /// Exactly when a right output is set.
    bool isStereo() const { return _outputBusRight.has_value(); }

    // ---- What a kind answers -------------------------------------------------

    virtual PedalChannelKind channelKind() const { return PedalChannelKind::mono; }
    virtual bool showsMixControl() const { return true; }
    /// The face's width in units.
    virtual int widthUnits() const { return 1; }
    /// Seconds a full bypass change takes.
    virtual double bypassFadeTime() const { return 0.03; }
    /// One paragraph describing the kind; any thread.
    virtual std::string summary() const { return {}; }
    /// Runs just before every engine stop.
    virtual void engineDidStop() {}
    /// Runs before every rig teardown.
    virtual void rigWillTeardown() {}

    virtual std::vector<PedalKnob> effectKnobs() const { return {}; }
    virtual std::vector<PedalSwitch> effectSwitches() const { return {}; }
    virtual std::vector<PedalSlider> effectSliders() const { return {}; }
    virtual std::vector<PedalSelectorKnob> effectSelectors() const { return {}; }
    virtual std::vector<PedalKnob> advancedKnobs() const { return {}; }
    virtual std::vector<PedalButton> effectTransportButtons() const { return {}; }
    virtual std::vector<PedalButton> effectButtons() const { return {}; }

    // ---- Lists the base derives ----------------------------------------------

    /// The face's knobs: the kind's, then "Mix" and "Level".
    std::vector<PedalKnob> knobs() const;
    /// Every continuous control, in the order stored MIDI bindings count on:
    /// the kind's knobs, "Mix", "Level", its sliders, its advanced knobs.
    std::vector<PedalControl> ccMappableControls() const;
    /// The control at `index` of ccMappableControls(), building only the list
    /// that holds it (a control change looks up one control per binding);
    /// none outside the list.
    std::optional<PedalControl> ccMappableControl(std::int64_t index) const;
    /// The nodes of the lists saved state holds values of, each list in its
    /// order: knobs() (Mix and Level included), then the kind's switches,
    /// sliders, selectors and advanced knobs.
    struct ControlNodes {
        std::vector<std::shared_ptr<brellin::UIParamNode>> knobs;
        std::vector<std::shared_ptr<brellin::UIParamNode>> switches;
        std::vector<std::shared_ptr<brellin::UIParamNode>> sliders;
        std::vector<std::shared_ptr<brellin::UIParamNode>> selectors;
        std::vector<std::shared_ptr<brellin::UIParamNode>> advancedKnobs;
    };
    /// Made from the lists on first use and kept: a kind's lists name the
    /// pedal's own parameters, whose nodes live as long as it does, so reading
    /// or writing values by position through them never builds the labels,
    /// options and stops of the lists again. A kind's lists may change with
    /// its rebuild controls (a selector shown in one switch position only), so
    /// the table is made again whenever a rebuild control's value differs from
    /// the one it was made at; the reference holds until the next call.
    const ControlNodes& controlNodes() const;
    /// The current values of the rebuild selectors, then the rebuild switches;
    /// a value that is not finite reads 0. Compared before and after applying
    /// saved state to tell whether the graph must be rebuilt.
    std::vector<double> rebuildTopologyValues() const;

    // ---- Tempo sync ----------------------------------------------------------

    /// The sync setting per syncable parameter key; a key without one is free.
    const std::map<std::string, TempoSync>& tempoSync() const { return _tempoSync; }
    /// Stores the settings as they are (saved state); applies nothing.
    void setTempoSync(std::map<std::string, TempoSync> settings) { _tempoSync = std::move(settings); }
    /// Bumped on every setSync, so views showing the settings refresh.
    TempoSyncRevision& tempoSyncRevision() { return _tempoSyncRevision; }
    const TempoSyncRevision& tempoSyncRevision() const { return _tempoSyncRevision; }
    /// The parameters that can follow the tempo.
    virtual std::vector<TempoSyncableParam> tempoSyncableParams() const { return {}; }
    /// Writes every parameter set to a division its value at the clock's
    /// tempo, clamped to its range. Nothing without a clock or at a tempo
    /// not above 0; a free parameter keeps its value.
    void applyTempoSync();
    /// Stores `sync` for the parameter `key`, counts the change, then applies
    /// the tempo to every synced parameter.
    void setSync(TempoSync sync, const std::string& key);
    /// Whether `node` is the very node of a syncable parameter that follows a division.
    bool isNodeTempoSynced(const std::shared_ptr<brellin::UIParamNode>& node) const;

    // ---- Graph ---------------------------------------------------------------

    /// Builds one or two output sides by channel kind, the left side first.
    /// Main thread, run by the engine when it takes the pedal.
    void build() final;

    // The graph hooks. Graph-build only: build() calls them, never a
    // constructor, with bus readers as inputs. Each call makes a new instance
    // of the wet graph with its own state.

    /// The mono wet graph; the base returns its input.
    virtual brellin::ValidGeneratorInput effect(const brellin::ValidGeneratorInput& input);
    /// The widener's two sides; the base runs effect() once per side.
    virtual StereoSignal wideEffect(const brellin::ValidGeneratorInput& input);
    /// The stereo-native graph; the base runs effect() on each side.
    virtual StereoSignal stereoEffect(const brellin::ValidGeneratorInput& left,
                                      const brellin::ValidGeneratorInput& right);

protected:
    /// Runs once at the start of every build(), before the graph hooks: where
    /// a kind resets what one build shares among its sides. Nothing in the base.
    virtual void willBuildGraph() {}

private:
    /// The shared stage on one side: the mix, the bypass fade, the level.
    brellin::ValidGeneratorInput applyChain(const brellin::ValidGeneratorInput& dry,
                                            const brellin::ValidGeneratorInput& wet);
    void outputSide(int bus, const brellin::ValidGeneratorInput& dry, const brellin::ValidGeneratorInput& wet);

    // Registered first, in this order, so a kind's own parameters follow.
    brellin::UIParam _mix;
    brellin::UIParam _bypass{this, "_bypass", 0.0};
    brellin::UIParam _level{this, "_level", 1.0};

    /// Each rebuild control of the kept table with the value it was made at.
    struct TopologyValue {
        std::shared_ptr<brellin::UIParamNode> node;
        double value;
    };

    mutable std::optional<ControlNodes> _controlNodes;
    mutable std::vector<TopologyValue> _controlNodesMadeAt;
    std::optional<std::string> _resourcePath;
    double _sampleRate = 48000.0;
    std::weak_ptr<brellin::BrellinClock> _clock;
    std::weak_ptr<brellin::SynthesisEngine> _hostEngine;
    std::map<std::string, TempoSync> _tempoSync;
    TempoSyncRevision _tempoSyncRevision;
    platform::Uuid _id = platform::Uuid::random();
    std::string _displayName;
    int _inputBus;
    int _outputBus;
    std::optional<int> _inputBusRight;
    std::optional<int> _outputBusRight;
};

}  // namespace fuzzmoor
