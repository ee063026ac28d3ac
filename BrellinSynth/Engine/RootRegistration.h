#pragma once
// Generators that act by side effect (bus outputs, recorders, trigger senders)
// register themselves as roots of the synthesizer whose graph is being built;
// that synthesizer pulls its roots once per segment, in registration order.
#include <memory>

namespace brellin {

class Generator;

/// Appends `generator` to the roots of the synthesizer whose graph is being
/// built. There is no building context yet, so a root is registered nowhere:
/// whoever builds a graph holds its roots and pulls them itself. Main thread.
void registerRootGenerator(const std::shared_ptr<Generator>& generator);

}  // namespace brellin
