#pragma once
// What the tests of trigger senders, pulses and running statistics share: a
// source that plays a list of samples once, and trigger events shown as
// {id, value, sample time} in failure messages.
//
//   auto trigger = playedOnce({0, 1, 0, 1});   // then 0 for ever
#include "BrellinSynth/Graph/TriggerEvent.h"
#include "tests/support/TestSignals.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

namespace brellin {
inline void PrintTo(const TriggerEvent& e, std::ostream* os) {
    *os << "{" << e.id << ", " << e.value << ", " << e.sampleTime << "}";
}
}  // namespace brellin

namespace fuzzmoor::test {

/// Plays `values` once, running on across computes; 0 after them.
inline std::shared_ptr<TestSource> playedOnce(std::vector<double> values) {
    auto source = std::make_shared<TestSource>(1, [values = std::move(values)](int, std::int64_t i) {
        return i < static_cast<std::int64_t>(values.size()) ? values[static_cast<std::size_t>(i)] : 0.0;
    });
    source->running = true;
    return source;
}

}  // namespace fuzzmoor::test
