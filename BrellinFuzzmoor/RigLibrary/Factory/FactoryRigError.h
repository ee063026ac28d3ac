#pragma once
// What a starter rig's recipe throws when the catalogue names a control its
// pedal kind does not have: a build never skips a value silently, since the
// rig would then install with a default nobody chose.
#include <stdexcept>
#include <string>

namespace fuzzmoor {

class FactoryRigError : public std::runtime_error {
public:
    enum class Kind { unknownControl };

    /// The kind `pedalType` has no live parameter registered as `control`.
    static FactoryRigError unknownControl(std::string pedalType, std::string control);

    Kind kind() const { return _kind; }
    const std::string& pedalType() const { return _pedalType; }
    const std::string& control() const { return _control; }

private:
    FactoryRigError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    std::string _pedalType;
    std::string _control;
};

}  // namespace fuzzmoor
