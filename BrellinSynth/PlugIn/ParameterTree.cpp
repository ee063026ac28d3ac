/*
 * Reads, writes and text go through the owning tree's callbacks where installed, and otherwise use
 * the parameter's own atomic value. The tree's constructor sorts the parameters and links each
 * back to itself; until then a parameter works alone.
 */
#include "BrellinSynth/PlugIn/ParameterTree.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace brellin::plugin {

Parameter::Parameter(std::string identifier, std::string displayName, std::uint64_t address, float minValue,
                     float maxValue, std::uint32_t unit, std::uint32_t flags)
    : _identifier(std::move(identifier)),
      _displayName(std::move(displayName)),
      _address(address),
      _minValue(minValue),
      _maxValue(maxValue),
      _unit(unit),
      _flags(flags) {}

float Parameter::value() const {
    if (_tree != nullptr && _tree->_provider) return _tree->_provider(*this);
    return _value.load();
}

void Parameter::setValue(float value) {
    // The observer runs before the store and gets the value unclamped, so without a provider,
    // value() called inside it still returns the old one.
    if (_tree != nullptr && _tree->_observer) _tree->_observer(*this, value);
    _value.store(value);
}

std::string Parameter::string(std::optional<float> value) const {
    const float shown = value.value_or(this->value());
    // A null pointer tells the callback that the caller gave no value.
    if (_tree != nullptr && _tree->_stringFromValue) return _tree->_stringFromValue(*this, value ? &*value : nullptr);
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), shown);
    return std::string(text.data(), result.ptr);
}

ParameterTree::ParameterTree(std::vector<std::unique_ptr<Parameter>> children) : _children(std::move(children)) {
    // Lookup's binary search needs this order; being stable, it makes the first-given of equal
    // addresses the one found.
    std::stable_sort(_children.begin(), _children.end(),
                     [](const auto& a, const auto& b) { return a->address() < b->address(); });
    for (auto& child : _children) child->_tree = this;
}

Parameter* ParameterTree::parameterWithAddress(std::uint64_t address) const {
    const auto found = std::lower_bound(_children.begin(), _children.end(), address,
                                        [](const auto& child, std::uint64_t a) { return child->address() < a; });
    // With addresses 1, 4 and 9, searching 5 stops at 9, so equality must be checked.
    return found != _children.end() && (*found)->address() == address ? found->get() : nullptr;
}

}  // namespace brellin::plugin
