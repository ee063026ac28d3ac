#pragma once
// A value source for demand-rate sequencing: one value per request, until it
// runs out. Sources are shared by reference; two generators given one source
// advance one position. In a running graph only the render thread asks them,
// so nextValue() and reset() touch their own fields and never allocate.
#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

class DemandGenerator {
public:
    virtual ~DemandGenerator() = default;

    /// The next value; none once the source has nothing more to give.
    virtual std::optional<double> nextValue() = 0;
    /// Rewinds the source to its start. Random sources keep their state running.
    virtual void reset() = 0;
    /// True once a finite source has delivered everything it will deliver.
    virtual bool isExhausted() const = 0;

    /// Up to `count` values in order, stopping at the first missing one.
    /// Allocates: control side only. A negative count stops the program.
    std::vector<double> samples(std::int64_t count);
};

}  // namespace brellin
