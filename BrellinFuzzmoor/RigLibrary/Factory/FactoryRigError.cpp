/*
 * Builds the exception for an unknown control, composing the message from both names before they
 * are moved into the fields the accessors return.
 */
#include "BrellinFuzzmoor/RigLibrary/Factory/FactoryRigError.h"

#include <utility>

namespace fuzzmoor {

FactoryRigError FactoryRigError::unknownControl(std::string pedalType, std::string control) {
    FactoryRigError error(Kind::unknownControl,
                          "the \"" + pedalType + "\" pedal has no control named \"" + control + "\"");
    error._pedalType = std::move(pedalType);
    error._control = std::move(control);
    return error;
}

}  // namespace fuzzmoor
