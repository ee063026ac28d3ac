/*
 * Supplies the default behaviour a plug-in unit inherits and the registry that creates units for a
 * host. Requested changes are checked before anything is stored, so a throw leaves the earlier
 * format, frame maximum or state in place. Saved state travels as bytes through the JSON parser,
 * then through the virtual setter into the stored object, and back out through the serializer. The
 * allocation flag ties the calls together: the frame maximum has to be set before render resources
 * are allocated or after they are released.
 */
#include "BrellinSynth/PlugIn/Unit.h"

#include "BrellinSynth/PlugIn/ParameterTree.h"
#include "BrellinSynth/PlugIn/Status.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"

#include <string>
#include <utility>

namespace brellin::plugin {

StateError::StateError(Kind kind, std::string detail, std::optional<std::size_t> byteOffset)
    : std::runtime_error(std::move(detail)), _kind(kind), _byteOffset(byteOffset) {}

namespace {

// Shared by the constructor and setFormat, so a Bus never holds a count outside its range. With a
// maximum of 2, counts 1 and 2 pass while 0 and 3 throw.
void checkChannelCount(std::uint32_t count, std::uint32_t maximum) {
    if (count < 1 || count > maximum)
        throw UnitError("a bus format of " + std::to_string(count) + " channels on a bus of at most " +
                        std::to_string(maximum));
}

}  // namespace

Bus::Bus(std::string name, Format format, std::uint32_t maximumChannelCount)
    : _name(std::move(name)), _format(format), _maximumChannelCount(maximumChannelCount) {
    checkChannelCount(format.channelCount, maximumChannelCount);
}

void Bus::setFormat(const Format& format) {
    checkChannelCount(format.channelCount, _maximumChannelCount);
    _format = format;
}

Unit::Unit(const ComponentDescription& description) : _description(description) {}

Unit::~Unit() = default;

BusArray& Unit::outputBusses() {
    // Built on the first call and kept, so later calls return the same array and the reference
    // lasts as long as the unit.
    if (!_emptyOutputs) _emptyOutputs = std::make_unique<BusArray>(BusType::output, std::vector<std::shared_ptr<Bus>>{});
    return *_emptyOutputs;
}

BusArray& Unit::inputBusses() {
    if (!_emptyInputs) _emptyInputs = std::make_unique<BusArray>(BusType::input, std::vector<std::shared_ptr<Bus>>{});
    return *_emptyInputs;
}

void Unit::setMaximumFramesToRender(std::uint32_t frames) {
    if (_allocated) throw UnitError("the frame maximum cannot change while render resources are allocated");
    if (frames == 0 || frames > maximumFramesLimit)
        throw UnitError("a frame maximum of " + std::to_string(frames) + " (1 to " +
                        std::to_string(maximumFramesLimit) + ")");
    _maximumFramesToRender = frames;
}

// The flag is what setMaximumFramesToRender tests, so an override has to call this base method for
// the frame maximum to be locked.
void Unit::allocateRenderResources() { _allocated = true; }

void Unit::deallocateRenderResources() { _allocated = false; }

RenderBlock Unit::internalRenderBlock() const {
    // The lambda captures nothing, so a host may keep the block after the unit is gone.
    return [](std::uint32_t*, const HostTimeStamp*, std::uint32_t, std::int64_t, HostBufferList&, const RenderEvent*,
              const PullInput*) { return Status::uninitialized; };
}

// The base keeps no tree: the one passed in is destroyed with the parameter, which needs the
// complete ParameterTree type here.
void Unit::setParameterTree(std::unique_ptr<ParameterTree>) {}

platform::JsonValue Unit::fullState() const {
    if (_state) return *_state;
    return platform::JsonValue::object()
        .set("type", _description.componentType)
        .set("subtype", _description.componentSubType)
        .set("manufacturer", _description.componentManufacturer);
}

void Unit::setFullState(const std::optional<platform::JsonValue>& state) {
    if (state && state->type() != platform::JsonValue::Type::object)
        throw StateError(StateError::Kind::notADictionary, "saved state is not a dictionary");
    _state = state;
}

std::string Unit::fullStateData() const { return platform::serializeJson(fullState()); }

void Unit::setFullStateData(std::string_view bytes) {
    platform::JsonValue state;
    try {
        state = platform::parseJson(bytes, {.maxDepth = stateMaxDepth, .maxBytes = stateMaxBytes});
    } catch (const platform::JsonError& error) {
        const auto at = error.position() ? std::optional<std::size_t>(error.position()->byteOffset) : std::nullopt;
        switch (error.kind()) {
        case platform::JsonError::Kind::tooLarge:
            throw StateError(StateError::Kind::tooLarge, "saved state of " + std::to_string(bytes.size()) +
                                                             " bytes is larger than the limit");
        case platform::JsonError::Kind::tooDeep:
            throw StateError(StateError::Kind::tooDeep, "saved state nests too deep", at);
        // Every other parser error is reported as malformed, with its offset when the parser gives
        // one.
        default:
            throw StateError(StateError::Kind::malformed, std::string("saved state is not readable: ") + error.what(), at);
        }
    }
    if (state.type() != platform::JsonValue::Type::object)
        throw StateError(StateError::Kind::notADictionary,
                         "saved state holds " + std::string(platform::toString(state.type())) + ", not a dictionary");
    // A virtual call, so a derived unit's override receives the parsed object after the size,
    // depth and type checks.
    setFullState(state);
}

namespace {

// Flags and their mask are left out, so two descriptions differing only there name the same
// component; the defaulted operator== would tell them apart.
bool sameComponent(const ComponentDescription& a, const ComponentDescription& b) {
    return a.componentType == b.componentType && a.componentSubType == b.componentSubType &&
           a.componentManufacturer == b.componentManufacturer;
}

}  // namespace

void ComponentRegistry::registerComponent(const ComponentDescription& description, Factory factory) {
    const std::lock_guard lock(_mutex);
    for (auto& [known, made] : _factories)
        if (sameComponent(known, description)) {
            made = std::move(factory);
            return;
        }
    _factories.emplace_back(description, std::move(factory));
}

std::shared_ptr<Unit> ComponentRegistry::instantiate(const ComponentDescription& description) const {
    // The factory is copied out under the lock and run after it is released. Holding the mutex
    // across sync could deadlock if the main thread, or the factory itself, used the registry.
    Factory factory;
    {
        const std::lock_guard lock(_mutex);
        for (const auto& [known, made] : _factories)
            if (sameComponent(known, description)) factory = made;
    }
    if (!factory) throw UnitError("no component of that description is registered");
    // Capturing by reference works because sync returns after the factory has run. The factory
    // gets the caller's description, flags included, not the registered one.
    return platform::MainExecutor::current().sync([&] { return factory(description); });
}

}  // namespace brellin::plugin
