#include "BrellinSynth/Generators/Dynamics/DynamicsSupport.h"

#include "Platform/Precondition.h"

#include <charconv>
#include <string>

namespace brellin::dynamics {

void refuse(const char* generator, const char* what, double value) {
    // The shortest text that reads back as the value, never in the user's locale.
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, value);
    std::string message = generator;
    message += ": ";
    message += what;
    message += ", got ";
    message.append(number, written.ptr);
    platform::preconditionFailure(message);
}

}  // namespace brellin::dynamics
