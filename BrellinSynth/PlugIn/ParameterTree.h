#pragma once
// The parameters a plug-in shows its host, in address order. The implementor
// installs three callbacks, as the host's own tree expects: a host write calls
// the value observer, a host read asks the value provider, and the host's text
// for a value comes from the string-from-value callback. Without callbacks a
// parameter keeps its own value.
//
// Writes come from control threads (a write may tell views, which allocates);
// reads are safe anywhere, the render thread included.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin::plugin {

class ParameterTree;

class Parameter {
public:
    Parameter(std::string identifier, std::string displayName, std::uint64_t address, float minValue, float maxValue,
              std::uint32_t unit, std::uint32_t flags);
    Parameter(const Parameter&) = delete;
    Parameter& operator=(const Parameter&) = delete;

    const std::string& identifier() const { return _identifier; }
    const std::string& displayName() const { return _displayName; }
    std::uint64_t address() const { return _address; }
    float minValue() const { return _minValue; }
    float maxValue() const { return _maxValue; }
    std::uint32_t unit() const { return _unit; }
    std::uint32_t flags() const { return _flags; }

    /// The host's read: the provider's value when one is installed.
    float value() const;
    /// The host's write: the observer hears it, and the parameter keeps it.
    void setValue(float value);
    /// The host's text for `value`, or for the current value.
    std::string string(std::optional<float> value = std::nullopt) const;

private:
    friend class ParameterTree;
    std::string _identifier;
    std::string _displayName;
    std::uint64_t _address;
    float _minValue;
    float _maxValue;
    std::uint32_t _unit;
    std::uint32_t _flags;
    std::atomic<float> _value{0.0f};
    const ParameterTree* _tree = nullptr;
};

class ParameterTree {
public:
    using ValueObserver = std::function<void(Parameter&, float)>;
    using ValueProvider = std::function<float(const Parameter&)>;
    using StringFromValue = std::function<std::string(const Parameter&, const float*)>;

    /// Takes the parameters and keeps them in address order.
    explicit ParameterTree(std::vector<std::unique_ptr<Parameter>> children);
    ParameterTree(const ParameterTree&) = delete;
    ParameterTree& operator=(const ParameterTree&) = delete;

    const std::vector<std::unique_ptr<Parameter>>& children() const { return _children; }
    /// Null when no parameter has `address`.
    Parameter* parameterWithAddress(std::uint64_t address) const;

    /// Set before the host sees the tree, not while it calls in.
    void setImplementorValueObserver(ValueObserver observer) { _observer = std::move(observer); }
    void setImplementorValueProvider(ValueProvider provider) { _provider = std::move(provider); }
    void setImplementorStringFromValueCallback(StringFromValue callback) { _stringFromValue = std::move(callback); }

private:
    friend class Parameter;
    std::vector<std::unique_ptr<Parameter>> _children;
    ValueObserver _observer;
    ValueProvider _provider;
    StringFromValue _stringFromValue;
};

}  // namespace brellin::plugin
