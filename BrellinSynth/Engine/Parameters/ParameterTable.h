#pragma once
// A synthesizer's live parameters by name. The engine's render passes an
// empty one; each synthesizer keeps its own, filled when it builds.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {

/// A value node the control side writes and the render ramps to.
class LiveParameterValue {
public:
    virtual ~LiveParameterValue() = default;
    /// Stores a new target (one atomic store; any thread).
    virtual void writeAtomicValue(double value) = 0;
    /// The current target.
    virtual double value() const = 0;
    /// The next segment starts at the target instead of gliding to it.
    virtual void primeRampOrigin() = 0;
};

class ParameterTable {
public:
    /// Adds or replaces the entry for `name` (a later registration of the same
    /// name shadows the earlier one).
    void set(std::string name, ValidGeneratorInput input) { _inputs.insert_or_assign(std::move(name), std::move(input)); }
    /// The entry for `name`, or null.
    const ValidGeneratorInput* find(std::string_view name) const {
        auto it = _inputs.find(name);
        return it == _inputs.end() ? nullptr : &it->second;
    }
    /// The entry's node as a live value, or null when there is no entry or it
    /// is not a live value.
    LiveParameterValue* liveValue(std::string_view name) const {
        const ValidGeneratorInput* input = find(name);
        if (input == nullptr || !input->isGenerator()) return nullptr;
        return dynamic_cast<LiveParameterValue*>(input->generator().get());
    }
    bool empty() const { return _inputs.empty(); }
    std::size_t size() const { return _inputs.size(); }
    /// Every name, in name order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(_inputs.size());
        for (const auto& [name, input] : _inputs) out.push_back(name);
        return out;
    }

private:
    std::map<std::string, ValidGeneratorInput, std::less<>> _inputs;
};

}  // namespace brellin
