/*
 * Wraps a synthesizer as a plug-in unit. The constructor makes what lasts as long as the unit:
 * synthesizer, buses, driver, parameter tree and render block. An engine exists only between
 * allocateRenderResources and deallocateRenderResources, and is built and torn down on the main
 * executor. A render call first hands its MIDI events to the installed handler, then goes to the
 * driver. Parameter values live in the synthesizer's nodes, so they outlast any engine; fullState,
 * setFullState and the factory presets save or set them by name.
 */
#include "BrellinSynth/PlugIn/BrellinAudioUnit.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/PlugIn/AUv3Driver.h"
#include "BrellinSynth/PlugIn/BrellinAUParameterMapping.h"
#include "BrellinSynth/PlugIn/ParameterTree.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>

namespace brellin {

namespace {

std::string_view kindName(BrellinAudioUnitError::Kind kind) {
    switch (kind) {
    case BrellinAudioUnitError::Kind::invalidStreamFormat: return "invalidStreamFormat";
    case BrellinAudioUnitError::Kind::outputBusNotConfigured: return "outputBusNotConfigured";
    case BrellinAudioUnitError::Kind::emptySynthesizer: return "emptySynthesizer";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

/// The node of a LiveParam member; UIParam nodes derive from it but never
/// carry a saved source.
ParameterNode* exactParameterNode(LiveParameterValue* value) {
    auto* node = dynamic_cast<ParameterNode*>(value);
    // The cast also accepts derived nodes, so typeid asks for the exact type. The null test must
    // come first: typeid of a dereferenced null pointer throws.
    return node != nullptr && typeid(*node) == typeid(ParameterNode) ? node : nullptr;
}

bool allFinite(const std::map<std::string, float>& values) {
    for (const auto& [name, value] : values)
        if (!std::isfinite(value)) return false;
    return true;
}

/// Settings holding a value that is not finite as a float make no source: a
/// factory would hand it to the render.
std::shared_ptr<Generator> makeSource(const BrellinAUPresetSourceDescriptor& descriptor) {
    // Null as well when the registry does not know the type or its factory declines. The callers
    // pass the result straight to setSource, null included. An empty settings map counts as
    // finite.
    return allFinite(descriptor.parameters) ? BrellinAUPresetSourceRegistry::makeGenerator(descriptor) : nullptr;
}

std::optional<float> asFloat(const platform::JsonValue& value) {
    switch (value.type()) {
    case platform::JsonValue::Type::integer: return static_cast<float>(value.asInteger());
    case platform::JsonValue::Type::unsignedInteger: return static_cast<float>(value.asUnsignedInteger());
    case platform::JsonValue::Type::floating: return static_cast<float>(value.asDouble());
    default: return std::nullopt;
    }
}

/// An object whose every member is a number; one member of another type makes
/// the whole value another type.
std::optional<std::map<std::string, float>> floatMap(const platform::JsonValue* value) {
    // A null pointer stands for a key that find() did not find, so callers can pass its result on
    // unchecked.
    if (value == nullptr || value->type() != platform::JsonValue::Type::object) return std::nullopt;
    std::map<std::string, float> map;
    for (const platform::JsonMember& member : value->members()) {
        const std::optional<float> number = asFloat(member.value);
        if (!number) return std::nullopt;
        // Of two members with the same key, emplace keeps the first.
        map.emplace(member.key, *number);
    }
    return map;
}

std::optional<std::map<std::string, std::map<std::string, float>>> floatMapMap(const platform::JsonValue* value) {
    if (value == nullptr || value->type() != platform::JsonValue::Type::object) return std::nullopt;
    std::map<std::string, std::map<std::string, float>> map;
    for (const platform::JsonMember& member : value->members()) {
        auto inner = floatMap(&member.value);
        // All or nothing across both levels: {"a": {"x": 1}, "b": 2} yields no map at all, since
        // "b" is not an object.
        if (!inner) return std::nullopt;
        map.emplace(member.key, std::move(*inner));
    }
    return map;
}

std::optional<std::map<std::string, std::string>> stringMap(const platform::JsonValue* value) {
    if (value == nullptr || value->type() != platform::JsonValue::Type::object) return std::nullopt;
    std::map<std::string, std::string> map;
    for (const platform::JsonMember& member : value->members()) {
        if (member.value.type() != platform::JsonValue::Type::string) return std::nullopt;
        map.emplace(member.key, member.value.asString());
    }
    return map;
}

std::vector<int> channelCounts(const std::vector<BrellinAUBusSpec>& shapes) {
    std::vector<int> counts;
    for (const BrellinAUBusSpec& bus : shapes) counts.push_back(bus.channelCount);
    return counts;
}

std::vector<std::shared_ptr<plugin::Bus>> makeBuses(const std::vector<BrellinAUBusSpec>& shapes) {
    std::vector<std::shared_ptr<plugin::Bus>> buses;
    for (const BrellinAUBusSpec& bus : shapes) {
        // The lower bound is already checked by the spec's constructor. Too many channels make the
        // unit's constructor throw instead of failing a precondition.
        if (bus.channelCount > brellinAUMaximumBusChannels)
            throw BrellinAudioUnitError(BrellinAudioUnitError::Kind::invalidStreamFormat);
        const auto channels = static_cast<std::uint32_t>(bus.channelCount);
        // The default rate is only a starting point: buildEngine reads the first output bus's
        // format again for each engine.
        buses.push_back(std::make_shared<plugin::Bus>(bus.name, plugin::Format{brellinAUDefaultSampleRate, channels},
                                                      channels));
    }
    return buses;
}

}  // namespace

BrellinAUBusSpec::BrellinAUBusSpec(std::string name, int channelCount) : name(std::move(name)), channelCount(channelCount) {
    platform::precondition(channelCount >= 1, "a plug-in bus needs at least one channel");
}

BrellinAudioUnitError::BrellinAudioUnitError(Kind kind) : std::runtime_error(std::string(kindName(kind))), _kind(kind) {}

std::vector<BrellinAUBusSpec> BrellinAudioUnitClass::brellinOutputBusses() const {
    return {BrellinAUBusSpec(brellinAUDefaultOutputBusName, brellinOutputChannels())};
}

std::vector<BrellinAUBusSpec> BrellinAudioUnitClass::brellinInputBusses() const {
    const int channels = brellinInputChannels();
    // No inputs means no bus at all, because a spec with 0 channels would fail its precondition.
    if (channels < 1) return {};
    return {BrellinAUBusSpec(brellinAUDefaultInputBusName, channels)};
}

BrellinAudioUnit::BrellinAudioUnit(const plugin::ComponentDescription& description,
                                   std::shared_ptr<const BrellinAudioUnitClass> unitClass)
    : plugin::Unit(description), _class(std::move(unitClass)) {
    platform::precondition(_class != nullptr, "a plug-in unit needs its class");
    // Runs on the main executor while the constructing thread waits for the result.
    _synthesizer = platform::MainExecutor::current().sync([this] { return _class->makeSynthesizer(); });
    if (_synthesizer == nullptr) throw BrellinAudioUnitError(BrellinAudioUnitError::Kind::emptySynthesizer);

    _blockSize = _class->brellinBlockSize();
    platform::precondition(_blockSize >= 1 && _blockSize <= 512 && std::has_single_bit(static_cast<unsigned>(_blockSize)),
                           "a plug-in unit's block size must be a power of two from 1 to 512");
    _outputBusSpecs = _class->brellinOutputBusses();
    platform::precondition(!_outputBusSpecs.empty(), "a plug-in unit needs an output bus");
    _inputBusSpecs = _class->brellinInputBusses();
    for (const BrellinAUBusSpec& bus : _outputBusSpecs) {
        // Offsets count channels across buses, and inputs continue where the outputs end. Output
        // buses of 2 and 1 channels get offsets 0 and 2; with a total of 3 outputs, the first
        // input bus then starts at 3.
        _outputBusOffsets.push_back(_totalOutputChannels);
        _totalOutputChannels += bus.channelCount;
    }
    int inputOffset = _totalOutputChannels;
    for (const BrellinAUBusSpec& bus : _inputBusSpecs) {
        _inputBusOffsets.push_back(inputOffset);
        inputOffset += bus.channelCount;
        _totalInputChannels += bus.channelCount;
    }

    const std::uint32_t maxFrames = _class->brellinMaxFramesToRender();
    platform::precondition(maxFrames >= 1 && maxFrames <= plugin::maximumFramesLimit,
                           "a plug-in unit's frame maximum must be from 1 to 65536");
    _driver = std::make_shared<AUv3Driver>(static_cast<int>(maxFrames));

    auto built = BrellinAUParameterMapping::buildParameterTree(*_synthesizer, _class->parameterMetadata());
    _parameterTree = std::move(built.tree);
    // Moved into the member before installParameterCallbacks below, which keeps a reference to
    // this map.
    _parameterNodes = std::move(built.nodes);
    _parameterEntries = BrellinAUParameterMapping::discoverLiveParameters(*_synthesizer);
    for (const BrellinAUParameterEntry& entry : _parameterEntries)
        _parametersByName.push_back({entry.name, entry.node, exactParameterNode(entry.node)});
    // Sorted for the binary search in applyFactoryPreset. The sort is stable so that equal names
    // stay in declaration order, which decides the one fullState saves.
    std::stable_sort(_parametersByName.begin(), _parametersByName.end(),
                     [](const SavedParameter& a, const SavedParameter& b) { return a.name < b.name; });

    auto outputs = makeBuses(_outputBusSpecs);
    auto inputs = makeBuses(_inputBusSpecs);
    // Taken before the list is moved into the bus array. The precondition above guarantees that
    // there is a first bus.
    _firstOutputBus = outputs.front();

    _midiHandlerStorage = std::make_shared<_MIDIHandlerStorage>();
    // Captures shared owners instead of this: a copy of the block that outlives the unit still has
    // a driver and a handler storage, and the driver refuses renders once it is stopped.
    _renderBlock = [driver = _driver, storage = _midiHandlerStorage](
                       std::uint32_t*, const plugin::HostTimeStamp* timeStamp, std::uint32_t frameCount,
                       std::int64_t outputBusNumber, plugin::HostBufferList& outputData,
                       const plugin::RenderEvent* events, const plugin::PullInput* pullInput) {
        {
            // Events go to the handler before the render, so that its changes are in place when
            // the driver runs. The scope closes first, which keeps the handler held only for the
            // dispatch.
            const _MIDIHandlerStorage::ReadScope scope(*storage);
            dispatchMIDIEvents(events, scope.handler());
        }
        return driver->render(frameCount, outputBusNumber, outputData, timeStamp, pullInput);
    };

    _outputBusArray = std::make_unique<plugin::BusArray>(plugin::BusType::output, std::move(outputs));
    _inputBusArray = std::make_unique<plugin::BusArray>(plugin::BusType::input, std::move(inputs));
    installParameterCallbacks(*_parameterTree, _parameterNodes);
    setMaximumFramesToRender(maxFrames);
}

BrellinAudioUnit::~BrellinAudioUnit() {
    // Without an engine there is nothing to stop, and the destructor need not wait for the main
    // executor.
    if (_engine) platform::MainExecutor::current().sync([this] { tearDownEngine(); });
}

MIDIHandler BrellinAudioUnit::midiHandler() const { return _midiHandlerStorage->handler(); }

void BrellinAudioUnit::setMidiHandler(MIDIHandler handler) { _midiHandlerStorage->setHandler(std::move(handler)); }

void BrellinAudioUnit::tearDownEngine() {
    // Makes the call harmless without an engine, so buildEngine can start with it unconditionally.
    if (!_engine) return;
    // A removal the queue refuses leaves the synthesizer bound to an engine
    // that is about to go, and a gone engine's binding is taken over.
    _engine->remove(_synthesizer, _engine->currentTime());
    _engine->stop();
    _engine.reset();
}

void BrellinAudioUnit::allocateRenderResources() {
    plugin::Unit::allocateRenderResources();
    try {
        // The engine starts, stops and takes the synthesizer on the main
        // thread: a host allocating elsewhere waits there for all of it.
        platform::MainExecutor::current().sync([this] { buildEngine(); });
    } catch (...) {
        // The base allocated first and has to be undone here: otherwise the unit would count as
        // allocated while it has no engine. The host still gets the original exception.
        plugin::Unit::deallocateRenderResources();
        throw;
    }
}

void BrellinAudioUnit::buildEngine() {
    // Synthesizer and driver are shared by successive engines and serve one at a time, so an
    // engine left from an earlier allocation goes first. If anything below throws, the unit has no
    // engine.
    tearDownEngine();
    const double sampleRate = _firstOutputBus->format().sampleRate;
    // Refuses zero, negative, infinite and NaN rates before the driver is touched.
    if (!std::isfinite(sampleRate) || !(sampleRate > 0.0))
        throw BrellinAudioUnitError(BrellinAudioUnitError::Kind::outputBusNotConfigured);
    // The driver reads the frame limit and the bus map at its next setup, so both are set before
    // the engine is made.
    _driver->setMaxFramesToRender(static_cast<int>(maximumFramesToRender()));
    _driver->configureBusMap(channelCounts(_outputBusSpecs), channelCounts(_inputBusSpecs));

    SynthesisEngineConfig config{.blockSize = _blockSize,
                                 .controlBlockSize = std::nullopt,
                                 .sampleRate = sampleRate,
                                 .numOutputChannels = _totalOutputChannels,
                                 .numInputChannels = _totalInputChannels,
                                 .numAudioBuses = 128,
                                 .numControlBuses = 4096,
                                 .eventQueueCapacity = 1024,
                                 .maxEventsPerBlock = 256,
                                 .driver = _driver->engineLink()};
    auto engine = SynthesisEngine::make(std::move(config));
    engine->setAUBusOffsets(_outputBusOffsets, _inputBusOffsets);
    engine->start();
    try {
        engine->schedule(_synthesizer, engine->currentTime());
    } catch (...) {
        // The started engine's driver still refers to it: stop it before it
        // goes, so that renders are refused instead of reaching it.
        engine->stop();
        throw;
    }
    // Stored last, so that _engine is set only once the engine is started and the synthesizer
    // scheduled.
    _engine = std::move(engine);
}

void BrellinAudioUnit::deallocateRenderResources() {
    // The reverse of the allocation order: the engine is gone before the base releases its part.
    platform::MainExecutor::current().sync([this] { tearDownEngine(); });
    plugin::Unit::deallocateRenderResources();
}

std::vector<plugin::Preset> BrellinAudioUnit::factoryPresets() const {
    std::vector<plugin::Preset> presets;
    const auto definitions = _class->factoryPresetsForBrellin();
    // A preset's number is its position in the class's list. setCurrentPreset uses it as an index
    // into a newly fetched list, so the class must return the same order on each call.
    for (std::size_t i = 0; i < definitions.size(); ++i)
        presets.push_back({static_cast<std::int64_t>(i), definitions[i].name});
    return presets;
}

void BrellinAudioUnit::setCurrentPreset(std::optional<plugin::Preset> preset) {
    plugin::Unit::setCurrentPreset(preset);
    // In the Audio Unit convention negative numbers are user presets, which have no entry in the
    // class's list. Returning here also keeps the unsigned cast below from wrapping.
    if (!preset || preset->number < 0) return;
    const auto definitions = _class->factoryPresetsForBrellin();
    if (static_cast<std::uint64_t>(preset->number) < definitions.size())
        applyFactoryPreset(definitions[static_cast<std::size_t>(preset->number)]);
}

void BrellinAudioUnit::applyFactoryPreset(const BrellinAUFactoryPreset& preset) {
    _restoreScalars(preset.scalarValues);
    // Parameters the preset does not name keep their present value and source.
    for (const auto& [name, descriptor] : preset.sourceSlots) {
        const auto entry = std::lower_bound(_parametersByName.begin(), _parametersByName.end(), name,
                                            [](const SavedParameter& e, const std::string& n) { return e.name < n; });
        // lower_bound returns the first name not less than the one sought: looking for "gain"
        // among "cutoff" and "pan" lands on "pan", hence the comparison.
        if (entry == _parametersByName.end() || entry->name != name) continue;
        if (entry->sourceNode != nullptr) entry->sourceNode->setSource(makeSource(descriptor), 0);
    }
}

platform::JsonValue BrellinAudioUnit::fullState() const {
    // Starts from the base's state and adds everything of its own under the single key
    // brellinAUFullStateKey.
    platform::JsonValue state = plugin::Unit::fullState();
    auto scalars = platform::JsonValue::object();
    auto sources = platform::JsonValue::object();
    auto sourceTypes = platform::JsonValue::object();
    // In key order, so that each member lands at the end of its object; of
    // two equal names the later one is saved.
    for (const SavedParameter& entry : _parametersByName) {
        // A value beyond the float range has no saved form; leaving it out
        // keeps the state writable and readable.
        const auto value = static_cast<float>(entry.node->value());
        if (std::isfinite(value)) scalars.set(entry.name, value);
        if (entry.sourceNode == nullptr) continue;
        // A cross-cast from the generator to its saving interface. It gives null for an empty
        // source and for one that cannot be saved; in both cases only the scalar written above is
        // kept.
        const auto* codable = dynamic_cast<const BrellinAUPresetCodable*>(entry.sourceNode->source().get());
        if (codable == nullptr) continue;
        auto settings = platform::JsonValue::object();
        for (const auto& [key, setting] : codable->presetParameters())
            if (std::isfinite(setting)) settings.set(key, setting);
        // Settings and type id go under the same name in two objects, because _restoreSources
        // skips a parameter that lacks either.
        sources.set(entry.name, std::move(settings));
        sourceTypes.set(entry.name, codable->presetTypeID());
    }
    auto inner = platform::JsonValue::object();
    inner.set(brellinAUFullStateScalarKey, std::move(scalars));
    // Without a saved source both keys are left out; setFullState then finds neither and leaves
    // the sources alone.
    if (sources.size() > 0) {
        inner.set(brellinAUFullStateSourcesKey, std::move(sources));
        inner.set(brellinAUFullStateSourceTypesKey, std::move(sourceTypes));
    }
    state.set(brellinAUFullStateKey, std::move(inner));
    return state;
}

void BrellinAudioUnit::setFullState(const std::optional<platform::JsonValue>& state) {
    // Checked before anything changes, so a state of the wrong type leaves the unit as it was.
    if (state && state->type() != platform::JsonValue::Type::object)
        throw plugin::StateError(plugin::StateError::Kind::notADictionary, "saved state is not a dictionary");
    if (!state) return plugin::Unit::setFullState(state);
    // The inner dictionary is rebuilt from the parameters on every save: the
    // base keeps everything else.
    auto base = platform::JsonValue::object();
    for (const platform::JsonMember& member : state->members())
        if (member.key != brellinAUFullStateKey) base.set(member.key, member.value);
    plugin::Unit::setFullState(base);
    const platform::JsonValue* inner = state->find(brellinAUFullStateKey);
    if (inner == nullptr || inner->type() != platform::JsonValue::Type::object) return;
    // One member that is not a number discards all the scalars, but the sources below are still
    // tried.
    if (const auto scalars = floatMap(inner->find(brellinAUFullStateScalarKey))) _restoreScalars(*scalars);
    const auto sources = floatMapMap(inner->find(brellinAUFullStateSourcesKey));
    const auto types = stringMap(inner->find(brellinAUFullStateSourceTypesKey));
    // Needs both maps in full, since settings without a type id could not find their factory.
    if (sources && types) _restoreSources(*sources, *types);
}

void BrellinAudioUnit::_restoreScalars(const std::map<std::string, float>& values) {
    restoreScalars(_parameterEntries, *_parameterTree, values);
}

void BrellinAudioUnit::_restoreSources(const std::map<std::string, std::map<std::string, float>>& parameters,
                                       const std::map<std::string, std::string>& types) {
    // Walks the unit's own parameters, so saved names it does not have are ignored. A parameter
    // without a saved source keeps the one it has, while a type id that is not registered sets a
    // null source.
    for (const SavedParameter& entry : _parametersByName) {
        const auto type = types.find(entry.name);
        const auto settings = parameters.find(entry.name);
        if (type == types.end() || settings == parameters.end()) continue;
        if (entry.sourceNode != nullptr) entry.sourceNode->setSource(makeSource({type->second, settings->second}), 0);
    }
}

}  // namespace brellin
