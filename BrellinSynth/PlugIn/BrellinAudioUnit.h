#pragma once
// One synthesizer of the engine offered as a plug-in unit. A concrete unit is
// a BrellinAudioUnitClass that says which synthesizer to make (and, if it
// likes, its buses, block size, parameter ranges and factory presets); the
// unit made from it owns the synthesizer, its parameter tree and a driver, and
// while the host keeps render resources allocated an engine of its own at the
// host's rate. Render calls of any size drive that engine through the driver,
// with the call's MIDI handed to the unit's handler first.
//
// The full state saves every parameter's value ("scalars") and, for live
// parameters driven by a saveable source, that source's type and settings.
#include "BrellinSynth/Engine/Parameters/BrellinAUParameterInfo.h"
#include "BrellinSynth/PlugIn/BrellinAUParameterMapping.h"
#include "BrellinSynth/PlugIn/BrellinAUPresets.h"
#include "BrellinSynth/PlugIn/MIDIHandler.h"
#include "BrellinSynth/PlugIn/Unit.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace brellin {

class AUv3Driver;
class LiveParameterValue;
class ParameterNode;
class SynthesisEngine;
class SynthesizerBase;

inline constexpr int brellinAUDefaultBlockSize = 256;
inline constexpr double brellinAUDefaultSampleRate = 44100.0;
inline constexpr const char* brellinAUDefaultOutputBusName = "Output";
inline constexpr const char* brellinAUDefaultInputBusName = "Input";
/// Channel counts above this have no format.
inline constexpr int brellinAUMaximumBusChannels = 64;

inline constexpr const char* brellinAUFullStateKey = "brellin.parameterValues";
inline constexpr const char* brellinAUFullStateScalarKey = "scalars";
inline constexpr const char* brellinAUFullStateSourcesKey = "sources";
inline constexpr const char* brellinAUFullStateSourceTypesKey = "sourceTypes";

struct BrellinAUBusSpec {
    /// At least one channel (a programming error otherwise).
    BrellinAUBusSpec(std::string name, int channelCount);
    std::string name;
    int channelCount;
};

class BrellinAudioUnitError : public std::runtime_error {
public:
    enum class Kind { invalidStreamFormat, outputBusNotConfigured, emptySynthesizer };
    explicit BrellinAudioUnitError(Kind kind);
    Kind kind() const { return _kind; }

private:
    Kind _kind;
};

/// The configuration of a unit type. Only makeSynthesizer() must be given.
class BrellinAudioUnitClass {
public:
    virtual ~BrellinAudioUnitClass() = default;
    /// Called once per unit, on the main thread.
    virtual std::shared_ptr<SynthesizerBase> makeSynthesizer() const = 0;
    virtual std::map<std::string, BrellinAUParameterInfo> parameterMetadata() const { return {}; }
    /// A power of two from 1 to 512.
    virtual int brellinBlockSize() const { return brellinAUDefaultBlockSize; }
    virtual int brellinOutputChannels() const { return 2; }
    virtual int brellinInputChannels() const { return 0; }
    /// One "Output" bus of brellinOutputChannels(); never empty.
    virtual std::vector<BrellinAUBusSpec> brellinOutputBusses() const;
    /// One "Input" bus of brellinInputChannels(), or none below 1.
    virtual std::vector<BrellinAUBusSpec> brellinInputBusses() const;
    virtual std::uint32_t brellinMaxFramesToRender() const { return 1024; }
    /// Read afresh on every use.
    virtual std::vector<BrellinAUFactoryPreset> factoryPresetsForBrellin() const { return {}; }
};

class BrellinAudioUnit : public plugin::Unit {
public:
    /// On the main thread. Throws BrellinAudioUnitError::invalidStreamFormat
    /// for a bus of more than brellinAUMaximumBusChannels.
    BrellinAudioUnit(const plugin::ComponentDescription& description, std::shared_ptr<const BrellinAudioUnitClass> unitClass);
    ~BrellinAudioUnit() override;

    const std::shared_ptr<SynthesizerBase>& synthesizer() const { return _synthesizer; }
    const std::shared_ptr<AUv3Driver>& driver() const { return _driver; }
    /// Present while render resources are allocated.
    const std::shared_ptr<SynthesisEngine>& engine() const { return _engine; }
    const BrellinAudioUnitClass& unitClass() const { return *_class; }
    int blockSize() const { return _blockSize; }
    const std::vector<int>& outputBusOffsets() const { return _outputBusOffsets; }
    const std::vector<int>& inputBusOffsets() const { return _inputBusOffsets; }

    /// The handler the render calls' MIDI goes to; it stays across allocations.
    MIDIHandler midiHandler() const;
    void setMidiHandler(MIDIHandler handler);

    plugin::BusArray& outputBusses() override { return *_outputBusArray; }
    plugin::BusArray& inputBusses() override { return *_inputBusArray; }

    /// Builds and starts an engine at output bus 0's rate and adds the
    /// synthesizer to it, on the main thread; an earlier engine is torn down
    /// first. After a failure the unit has no engine.
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    /// Holds the driver and the MIDI handler, never the unit.
    plugin::RenderBlock internalRenderBlock() const override { return _renderBlock; }

    plugin::ParameterTree* parameterTree() const override { return _parameterTree.get(); }
    /// Ignored: the tree built at creation stays.
    void setParameterTree(std::unique_ptr<plugin::ParameterTree>) override {}

    std::vector<plugin::Preset> factoryPresets() const override;
    /// Stores the preset; a factory preset's number applies its definition.
    void setCurrentPreset(std::optional<plugin::Preset> preset) override;
    void applyFactoryPreset(const BrellinAUFactoryPreset& preset);

    platform::JsonValue fullState() const override;
    void setFullState(const std::optional<platform::JsonValue>& state) override;

protected:
    virtual void _restoreScalars(const std::map<std::string, float>& values);
    virtual void _restoreSources(const std::map<std::string, std::map<std::string, float>>& parameters,
                                 const std::map<std::string, std::string>& types);

private:
    void buildEngine();
    void tearDownEngine();

    std::shared_ptr<const BrellinAudioUnitClass> _class;
    std::shared_ptr<SynthesizerBase> _synthesizer;
    std::shared_ptr<AUv3Driver> _driver;
    std::shared_ptr<SynthesisEngine> _engine;
    std::unique_ptr<plugin::ParameterTree> _parameterTree;
    std::map<std::uint64_t, LiveParameterValue*> _parameterNodes;
    /// Found once: a synthesizer's members never change after construction.
    std::vector<BrellinAUParameterEntry> _parameterEntries;
    struct SavedParameter {
        std::string name;
        LiveParameterValue* node;
        /// The node of a LiveParam, the only kind that carries a saved source; null otherwise.
        ParameterNode* sourceNode;
    };
    /// The synthesizer's parameters (fixed at its construction) by name, in
    /// declaration order among equal names.
    std::vector<SavedParameter> _parametersByName;
    std::vector<BrellinAUBusSpec> _outputBusSpecs;
    std::vector<BrellinAUBusSpec> _inputBusSpecs;
    std::vector<int> _outputBusOffsets;
    std::vector<int> _inputBusOffsets;
    std::unique_ptr<plugin::BusArray> _outputBusArray;
    std::unique_ptr<plugin::BusArray> _inputBusArray;
    std::shared_ptr<plugin::Bus> _firstOutputBus;
    int _blockSize = 0;
    int _totalOutputChannels = 0;
    int _totalInputChannels = 0;
    std::shared_ptr<_MIDIHandlerStorage> _midiHandlerStorage;
    plugin::RenderBlock _renderBlock;
};

}  // namespace brellin
