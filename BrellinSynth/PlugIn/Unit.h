#pragma once
// The unit side of the in-process plug-in host interface: buses and their
// formats, presets, saved state, and the base every plug-in unit derives
// from, with the registry a host instantiates units through. A host drives a
// unit from its control threads (creation on the main thread) and calls the
// render block on its render thread; it never allocates or deallocates render
// resources while a render call runs.
#include "BrellinSynth/PlugIn/HostBuffer.h"
#include "BrellinSynth/PlugIn/HostTimeStamp.h"
#include "BrellinSynth/PlugIn/PullInput.h"
#include "BrellinSynth/PlugIn/RenderEvent.h"
#include "Platform/JsonValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brellin::plugin {

class ParameterTree;

struct ComponentDescription {
    std::uint32_t componentType = 0;
    std::uint32_t componentSubType = 0;
    std::uint32_t componentManufacturer = 0;
    std::uint32_t componentFlags = 0;
    std::uint32_t componentFlagsMask = 0;

    friend bool operator==(const ComponentDescription&, const ComponentDescription&) = default;
};

/// Deinterleaved 32-bit float at `sampleRate`, one buffer per channel.
struct Format {
    double sampleRate = 0.0;
    std::uint32_t channelCount = 0;

    friend bool operator==(const Format&, const Format&) = default;
};

/// A host asked for something the unit cannot do; nothing changed.
class UnitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Saved state the unit cannot read; nothing changed.
class StateError : public std::runtime_error {
public:
    enum class Kind { malformed, tooLarge, tooDeep, notADictionary };
    StateError(Kind kind, std::string detail, std::optional<std::size_t> byteOffset = std::nullopt);
    Kind kind() const { return _kind; }
    /// malformed and tooDeep: where in the bytes.
    const std::optional<std::size_t>& byteOffset() const { return _byteOffset; }

private:
    Kind _kind;
    std::optional<std::size_t> _byteOffset;
};

class Bus {
public:
    /// `format`'s channel count lies in 1...maximumChannelCount.
    Bus(std::string name, Format format, std::uint32_t maximumChannelCount);
    const std::string& name() const { return _name; }
    const Format& format() const { return _format; }
    /// Throws UnitError, keeping the format, for a channel count below 1 or
    /// above the maximum.
    void setFormat(const Format& format);
    std::uint32_t maximumChannelCount() const { return _maximumChannelCount; }

private:
    std::string _name;
    Format _format;
    std::uint32_t _maximumChannelCount;
};

enum class BusType { output, input };

class BusArray {
public:
    BusArray(BusType type, std::vector<std::shared_ptr<Bus>> buses) : _type(type), _buses(std::move(buses)) {}
    BusType busType() const { return _type; }
    std::size_t count() const { return _buses.size(); }
    Bus& operator[](std::size_t index) const { return *_buses.at(index); }

private:
    BusType _type;
    std::vector<std::shared_ptr<Bus>> _buses;
};

/// Factory presets are numbered from 0; a host's own presets are negative.
struct Preset {
    std::int64_t number = 0;
    std::string name;

    friend bool operator==(const Preset&, const Preset&) = default;
};

/// The render entry: action flags (not read), time stamp, frame count, output
/// bus, the bus's buffers, the call's event list (may be null) and the input
/// pull (may be null). Returns a Status code.
using RenderBlock = std::function<std::int32_t(std::uint32_t* actionFlags, const HostTimeStamp* timeStamp,
                                               std::uint32_t frameCount, std::int64_t outputBusNumber,
                                               HostBufferList& outputData, const RenderEvent* events,
                                               const PullInput* pullInput)>;

/// Saved state longer than this is refused unread.
inline constexpr std::size_t stateMaxBytes = std::size_t(1) << 20;
/// Saved state nested deeper than this is refused.
inline constexpr std::size_t stateMaxDepth = 16;
/// The largest frame maximum a host may set.
inline constexpr std::uint32_t maximumFramesLimit = 65536;

class Unit {
public:
    explicit Unit(const ComponentDescription& description);
    virtual ~Unit();
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    const ComponentDescription& componentDescription() const { return _description; }

    virtual BusArray& outputBusses();
    virtual BusArray& inputBusses();

    std::uint32_t maximumFramesToRender() const { return _maximumFramesToRender; }
    /// Throws UnitError, keeping the value, while render resources are
    /// allocated and for 0 or a value above maximumFramesLimit.
    void setMaximumFramesToRender(std::uint32_t frames);

    virtual void allocateRenderResources();
    virtual void deallocateRenderResources();
    bool renderResourcesAllocated() const { return _allocated; }

    /// The render entry; the base's answers Status::uninitialized.
    virtual RenderBlock internalRenderBlock() const;

    virtual ParameterTree* parameterTree() const { return nullptr; }
    virtual void setParameterTree(std::unique_ptr<ParameterTree> tree);
    virtual double latency() const { return 0.0; }
    virtual double tailTime() const { return 0.0; }

    virtual std::vector<Preset> factoryPresets() const { return {}; }
    virtual std::optional<Preset> currentPreset() const { return _currentPreset; }
    virtual void setCurrentPreset(std::optional<Preset> preset) { _currentPreset = std::move(preset); }

    /// An object: the last one set, key for key, or the component's type,
    /// subtype and manufacturer before any.
    virtual platform::JsonValue fullState() const;
    /// None restores the description's state.
    virtual void setFullState(const std::optional<platform::JsonValue>& state);

    /// The canonical text of fullState(): equal states give equal bytes.
    std::string fullStateData() const;
    /// Reads `bytes` (at most stateMaxBytes, nested at most stateMaxDepth, an
    /// object at the top) and sets it. Throws StateError before anything
    /// changes.
    void setFullStateData(std::string_view bytes);

private:
    ComponentDescription _description;
    std::uint32_t _maximumFramesToRender = 1024;
    bool _allocated = false;
    std::optional<Preset> _currentPreset;
    std::optional<platform::JsonValue> _state;
    std::unique_ptr<BusArray> _emptyOutputs;
    std::unique_ptr<BusArray> _emptyInputs;
};

/// Component descriptions to unit factories, as a host finds units. A match
/// takes the type, subtype and manufacturer.
class ComponentRegistry {
public:
    using Factory = std::function<std::shared_ptr<Unit>(const ComponentDescription&)>;

    /// Replaces an earlier registration of the same component.
    void registerComponent(const ComponentDescription& description, Factory factory);
    /// Runs the factory on the main thread (hopping there when called from
    /// elsewhere) and returns its unit. Throws UnitError for an unknown
    /// component, or what the factory throws.
    std::shared_ptr<Unit> instantiate(const ComponentDescription& description) const;

private:
    mutable std::mutex _mutex;
    std::vector<std::pair<ComponentDescription, Factory>> _factories;
};

}  // namespace brellin::plugin
