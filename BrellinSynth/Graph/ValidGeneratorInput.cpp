/*
 * Answers a generator's reads of one input by switching on the kind stored at construction. A
 * generator input forwards the call, a closure is run into a buffer of its own, and a constant is
 * served from a block filled in advance. A provider has to go through resolved() first, since
 * reading it only trips an assertion and yields a neutral answer. The blocks handed out for
 * closures and constants point into storage the input holds, so they must not outlive it, and a
 * closure's block is overwritten by its next pull.
 */
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GeneratorInputProvider.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

namespace brellin {

// The channel table points into the object's own array, so a copied or moved instance would still
// point at the old one. Instances are therefore made in place by make() and shared by pointer.
struct ValidGeneratorInput::ConstantSamples {
    explicit ConstantSamples(double value) {
        std::fill_n(samples, blockResultCapacity, value);
        channel[0] = samples;
    }
    double samples[blockResultCapacity];
    double* channel[1];

    BlockResult view(int count) const { return BlockResult{channel, 1, count}; }

    // Nearly every stage carries a mul of 1 and an add of 0: keep one copy of each.
    static std::shared_ptr<ConstantSamples> make(double value) {
        // Compares bits because -0.0 == 0.0 is true: a negative zero must not get the shared
        // positive block, so it falls through to storage of its own and keeps its sign.
        if (std::bit_cast<std::uint64_t>(value) == std::bit_cast<std::uint64_t>(0.0)) {
            static const auto zero = std::make_shared<ConstantSamples>(0.0);
            return zero;
        }
        // Plain equality is enough here, as 1.0 has a single bit pattern. NaN compares unequal and
        // gets its own block.
        if (value == 1.0) {
            static const auto one = std::make_shared<ConstantSamples>(1.0);
            return one;
        }
        return std::make_shared<ConstantSamples>(value);
    }
};

// Holds one buffer per closure input, with a channel table pointing into it, so it too must stay
// where it was built. Two pulls of the same input share that buffer: the second replaces the
// samples of the first.
struct ValidGeneratorInput::ClosureSamples {
    explicit ClosureSamples(Closure c) : closure(std::move(c)) { channel[0] = samples; }
    Closure closure;
    double samples[blockResultCapacity] = {};
    double* channel[1];

    BlockResult fill(const SynthGraph& graph, int count) {
        // Checked before the loop, which would otherwise write past the array. A count of 0 passes
        // and gives one channel of length 0.
        platform::precondition(count >= 0 && count <= blockResultCapacity, "Closure input: count out of range");
        for (int i = 0; i < count; ++i) samples[i] = closure.body(graph, i);
        return BlockResult{channel, 1, count};
    }
    // Runs the body without storing the result, so a block pulled earlier keeps its samples.
    double first(const SynthGraph& graph) const { return closure.body(graph, 0); }
};

namespace {
// Generators resolve their inputs when they are built: a pull of an unresolved
// provider is a graph built wrongly.
void unresolvedProviderRead() { assert(!"GeneratorInputProvider read before it was resolved"); }
}  // namespace

// The channel pointer is read from _samples, which works because _samples is declared first and so
// is initialised first. It aims at the shared heap block, not at this object, and stays valid in
// copies.
ValidGeneratorInput::ValidGeneratorInput(double value)
    : _kind(Kind::real), _real(value), _samples(ConstantSamples::make(value)), _constantChannel(_samples->channel) {}

// The integer is kept beside its converted samples because a double can't hold every 64-bit value:
// 9007199254740993 is pulled as 9007199254740992.0, yet intValue() returns it exactly.
ValidGeneratorInput::ValidGeneratorInput(std::int64_t value)
    : _kind(Kind::integer),
      _integer(value),
      _samples(ConstantSamples::make(static_cast<double>(value))),
      _constantChannel(_samples->channel) {}

// Zeroing _integer gives the union an active member although this kind has no number; the copy
// constructor reads that member for every kind but real.
ValidGeneratorInput::ValidGeneratorInput(std::shared_ptr<Generator> generator)
    : _kind(Kind::generator), _integer(0), _generator(std::move(generator)) {
    platform::precondition(_generator != nullptr, "ValidGeneratorInput: null generator");
}

ValidGeneratorInput::ValidGeneratorInput(Closure closure) : _kind(Kind::closure), _integer(0) {
    platform::precondition(static_cast<bool>(closure.body), "ValidGeneratorInput: closure without a body");
    _closure = std::make_shared<ClosureSamples>(std::move(closure));
}

ValidGeneratorInput::ValidGeneratorInput(GeneratorInputProvider provider) : _kind(Kind::provider), _integer(0) {
    platform::precondition(static_cast<bool>(provider.make), "ValidGeneratorInput: provider without a maker");
    _provider = std::make_shared<const GeneratorInputProvider>(std::move(provider));
}

// Copies share the generator, the constant block and the provider, but a closure gets a new
// buffer. The union is copied through the member that is active for the kind, since reading the
// other one would be undefined.
ValidGeneratorInput::ValidGeneratorInput(const ValidGeneratorInput& other)
    : _kind(other._kind),
      _integer(0),
      _generator(other._generator),
      _samples(other._samples),
      _constantChannel(other._constantChannel),
      _provider(other._provider) {
    if (_kind == Kind::real)
        _real = other._real;
    else
        _integer = other._integer;
    if (other._closure) _closure = std::make_shared<ClosureSamples>(other._closure->closure);
}

ValidGeneratorInput& ValidGeneratorInput::operator=(const ValidGeneratorInput& other) {
    // The copy is finished before anything here changes, so a failed allocation leaves this input
    // as it was. The self check spares a closure a needless new buffer.
    if (this != &other) *this = ValidGeneratorInput(other);
    return *this;
}

ValidGeneratorInput::~ValidGeneratorInput() = default;

ValidGeneratorInput ValidGeneratorInput::resolved() const {
    // Recurses because a maker may itself return a provider; it ends once a maker returns another
    // kind.
    if (_kind == Kind::provider) return _provider->make().resolved();
    return *this;
}

BlockResult ValidGeneratorInput::calculatedSamplesOfValue(const SynthGraph& graph, int count) const {
    switch (_kind) {
        case Kind::generator: return _generator->calculatedSamples(graph, count);
        case Kind::closure: return _closure->fill(graph, count);
        case Kind::provider: unresolvedProviderRead(); return BlockResult{};
        case Kind::real:
        case Kind::integer: break;
    }
    // The inline calculatedSamples() has already answered constants with a count in range, so a
    // constant coming from there has a bad count and stops here.
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Constant input: count out of range");
    return _samples->view(count);
}

double ValidGeneratorInput::floatValue(const SynthGraph& graph) const {
    switch (_kind) {
        case Kind::generator: return _generator->floatValue(graph);
        case Kind::closure: return _closure->first(graph);
        case Kind::provider: unresolvedProviderRead(); return 0.0;
        case Kind::real:
        case Kind::integer: break;
    }
    return constantValue();
}

std::int64_t ValidGeneratorInput::intValue(const SynthGraph& graph) const {
    switch (_kind) {
        case Kind::real: return saturatingInt64(_real);
        case Kind::integer: return _integer;
        case Kind::generator: return _generator->intValue(graph);
        case Kind::closure: return saturatingInt64(_closure->first(graph));
        case Kind::provider: unresolvedProviderRead(); return 0;
    }
    return 0;
}

bool ValidGeneratorInput::needsInterpolation() const {
    switch (_kind) {
        case Kind::generator: return _generator->needsInterpolation();
        case Kind::closure: return true;
        case Kind::provider: unresolvedProviderRead(); return false;
        case Kind::real:
        case Kind::integer: break;
    }
    return false;
}

// Only a generator uses previousValue; a closure and a constant ignore it.
const double* ValidGeneratorInput::sampleBlock(const SynthGraph& graph, int count, double previousValue) const {
    switch (_kind) {
        case Kind::generator: return _generator->sampleBlock(graph, count, previousValue);
        case Kind::closure: return _closure->fill(graph, count).channel(0);
        // Gives the caller a readable block even where NDEBUG removes the assertion.
        case Kind::provider: unresolvedProviderRead(); return zeroSamples();
        case Kind::real:
        case Kind::integer: break;
    }
    platform::precondition(count >= 0 && count <= blockResultCapacity, "Constant input: count out of range");
    // This block may be shared with other inputs, so callers must treat it as read-only.
    return _samples->samples;
}

void InputSamples::copyChannel(int c, double* out) const {
    if (count <= 0) return;
    if (isScalar) {
        std::fill_n(out, count, scalar);
        return;
    }
    const double* samples = pulledChannel(c);
    // A missing channel counts as holding nothing, which also keeps memcpy away from a null
    // pointer. With count 64 and a pull of 48, 48 samples are copied and 16 zeros follow.
    const int held = samples == nullptr ? 0 : std::min(count, pulled.length);
    if (held > 0) std::memcpy(out, samples, sizeof(double) * static_cast<std::size_t>(held));
    if (held < count) std::fill_n(out + held, count - held, 0.0);
}

// For a pull, false leaves `value` untouched. A scalar read stores its value even when count is 0
// and the answer is false.
bool InputSamples::lastSample(int c, double& value) const {
    if (isScalar) {
        value = scalar;
        return count > 0;
    }
    const int held = std::min(count, pulled.length);
    if (pulled.channelCount == 0 || held <= 0) return false;
    // Asking for channel 3 of a two-channel pull reads channel 0; with count 64 and 48 samples
    // held, the index is 47.
    value = pulled.channel(c < pulled.channelCount ? c : 0)[held - 1];
    return true;
}

InputSamples ValidGeneratorInput::read(const SynthGraph& graph, int count, bool pull) const {
    const InputSamples samples = readAllowingShortPull(graph, count, pull);
    // A pull without channels passes this check, so callers still have to handle a channel that
    // isn't there.
    platform::precondition(samples.isComplete(), "a generator input returned fewer samples than pulled");
    return samples;
}

}  // namespace brellin
