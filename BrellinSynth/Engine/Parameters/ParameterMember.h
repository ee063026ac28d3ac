#pragma once
// C++ has no reflection, so a parameter property (`LiveParam`, `UIParam`)
// registers itself with its owning synthesizer when it is constructed:
//
//   class TestTone : public SynthesizerBase {
//       UIParam _gain{this, "_gain", 0.5};
//   };
//
// Base-class members are constructed before derived ones, and each class's
// members in declaration order, so the owner's list comes out base first in
// declaration order. The owner type is deduced from `this`, which names the
// declaring class.
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <string>
#include <string_view>
#include <typeinfo>

namespace brellin {

class SynthesizerBase;
class ParameterMember;

/// Appends `member` to `owner`'s ordered parameter list (defined with SynthesizerBase).
void registerParameterMember(SynthesizerBase& owner, ParameterMember& member);
/// A class's name without namespaces or template arguments.
std::string unqualifiedTypeName(const std::type_info& type);

class ParameterMember {
public:
    enum class Kind { live, ui };

    ParameterMember(const ParameterMember&) = delete;
    ParameterMember& operator=(const ParameterMember&) = delete;
    ParameterMember(ParameterMember&&) = delete;
    ParameterMember& operator=(ParameterMember&&) = delete;
    virtual ~ParameterMember() = default;

    /// The member's name as declared (`_gain`).
    const std::string& memberName() const { return _memberName; }
    /// The name it registers under: one leading underscore stripped (`gain`).
    std::string registeredName() const {
        return (!_memberName.empty() && _memberName.front() == '_') ? _memberName.substr(1) : _memberName;
    }
    Kind kind() const { return _kind; }
    /// The class that declares the member, unqualified.
    const std::string& declaringClass() const { return _declaringClass; }
    /// The member's node as a generator input.
    virtual ValidGeneratorInput projectedAsValidInput() const = 0;

protected:
    template <typename Owner>
    ParameterMember(Owner* owner, std::string_view memberName, Kind kind)
        : _memberName(memberName), _kind(kind), _declaringClass(unqualifiedTypeName(typeid(Owner))) {
        registerParameterMember(*owner, *this);
    }

private:
    std::string _memberName;
    Kind _kind;
    std::string _declaringClass;
};

}  // namespace brellin
