#pragma once
// Engine changes the pending queue may refuse while it is full, asked again
// from the main executor every 10 ms until the engine takes them. What has to
// wait for the change (buses a group still renders into, a stem its recorder
// still writes) runs only once the change is taken.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace brellin {

class Group;
class SynthesisEngine;

/// Runs `attempt` now, then every 10 ms on the main executor until it returns
/// true, then `then`; both at once when the engine is gone. After one second of
/// refusals `stillRefusedLine` is logged, once.
void retryOnEngine(std::weak_ptr<SynthesisEngine> engine, std::function<bool(SynthesisEngine&)> attempt,
                   std::string stillRefusedLine, std::function<void()> then = {});

/// retryOnEngine with the free of `group`; a null group runs `then` at once.
/// A group added for a sample still to come leaves on `addedAt`: freed now,
/// its free would be applied before its add, and it would render for good.
void freeGroupThen(std::weak_ptr<SynthesisEngine> engine, std::shared_ptr<Group> group, std::int64_t addedAt,
                   std::string stillRefusedLine, std::function<void()> then);

}  // namespace brellin
