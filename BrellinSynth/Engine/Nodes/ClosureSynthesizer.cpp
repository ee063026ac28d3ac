/*
 * Calls the stored closure on each build and outputs the result to one bus; an empty closure fails
 * the constructor's precondition.
 */
#include "BrellinSynth/Engine/Nodes/ClosureSynthesizer.h"

#include "Platform/Precondition.h"

#include <utility>

namespace brellin {

ClosureSynthesizer::ClosureSynthesizer(ValidBus bus, Make make) : _outputBus(bus), _make(std::move(make)) {
    platform::precondition(static_cast<bool>(_make), "ClosureSynthesizer needs a closure");
}

void ClosureSynthesizer::build() { output(_outputBus, _make()); }

}  // namespace brellin
