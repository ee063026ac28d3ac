#pragma once
// Anything a generator accepts as an input: a number, another generator, a
// closure computed sample by sample, or a provider made when the receiving
// generator is built. Generator constructors take inputs by this type, so
// callers write 0.1, 2 or a generator where an input is expected.
//
// A constant keeps its samples in storage made when it was stored (512 copies,
// shared between copies of the input; 0 and 1 share one storage process-wide),
// so pulling it on the render thread allocates nothing. Constants have no cache:
// every pull answers with exactly `count` samples.
//
// A closure likewise writes its pulls into storage made when it was stored; each
// copy of the input gets its own, so generators that stored copies never write
// into one another's samples. Copying a closure input allocates: copies are
// made where graphs are built, never on the render thread.
//
// Generators resolve every input when they are built (`resolved()`), which is
// when a provider is made; an unresolved provider is never pulled.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/Closure.h"
#include "BrellinSynth/Graph/Generator.h"
#include "BrellinSynth/Graph/SynthGraph.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace brellin {

struct GeneratorInputProvider;

/// One read of an input for a compute of `count` samples: what every
/// generator's compute does with each of its inputs. An input is either pulled
/// (a generator computes; a closure gives its body at each index; a constant
/// its value across the count) or read once as its scalar value, which then
/// serves every sample and every channel.
struct InputSamples {
    /// The pull; no channel for a scalar read.
    BlockResult pulled;
    /// The input's value, for a scalar read.
    double scalar = 0.0;
    bool isScalar = false;
    int count = 0;

    /// A generator's pull, read the same way.
    static InputSamples of(BlockResult pulled, int count) { return InputSamples{pulled, 0.0, false, count}; }

    /// Channels the read offers: one for a scalar read.
    int channelCount() const { return isScalar ? 1 : pulled.channelCount; }
    /// Whether the read holds `count` samples (a scalar read always does; a
    /// pull without channels holds none, and is complete too).
    bool isComplete() const { return isScalar || pulled.channelCount == 0 || pulled.length >= count; }
    /// Channel `c` of the pull; null for a scalar read or a channel the pull lacks.
    const double* pulledChannel(int c) const {
        return !isScalar && c >= 0 && c < pulled.channelCount ? pulled.channel(c) : nullptr;
    }
    /// `count` samples of channel `c` into `out`: the pull's samples (zeros past
    /// a short pull's last), zeros for a channel the pull lacks, the scalar
    /// across the count for a scalar read.
    void copyChannel(int c, double* out) const;
    /// The last of `count` samples of channel `c` (channel 0 when the pull lacks
    /// `c`), or of the samples a short pull holds; none without a sample.
    bool lastSample(int c, double& value) const;
};

class ValidGeneratorInput {
public:
    enum class Kind : std::uint8_t { real, integer, generator, closure, provider };

    ValidGeneratorInput(double value);
    ValidGeneratorInput(std::int64_t value);
    /// Any other integer type; unsigned values beyond the 64-bit range saturate.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, std::int64_t>)
    ValidGeneratorInput(T value) : ValidGeneratorInput(clampToInt64(value)) {}
    /// A null generator stops the program.
    ValidGeneratorInput(std::shared_ptr<Generator> generator);
    template <std::derived_from<Generator> G>
    ValidGeneratorInput(std::shared_ptr<G> generator)
        : ValidGeneratorInput(std::shared_ptr<Generator>(std::move(generator))) {}
    /// A closure without a body stops the program.
    ValidGeneratorInput(Closure closure);
    /// A provider without a maker stops the program.
    ValidGeneratorInput(GeneratorInputProvider provider);

    ValidGeneratorInput(const ValidGeneratorInput& other);
    ValidGeneratorInput& operator=(const ValidGeneratorInput& other);
    ValidGeneratorInput(ValidGeneratorInput&&) noexcept = default;
    ValidGeneratorInput& operator=(ValidGeneratorInput&&) noexcept = default;
    ~ValidGeneratorInput();

    Kind kind() const { return _kind; }
    bool isGenerator() const { return _kind == Kind::generator; }
    /// Null unless the input is a generator.
    const std::shared_ptr<Generator>& generator() const { return _generator; }
    bool isClosure() const { return _kind == Kind::closure; }
    bool isProvider() const { return _kind == Kind::provider; }
    /// The input to use in its place: a provider's made input (itself resolved),
    /// every other kind itself. Calls the provider's `make` each time.
    ValidGeneratorInput resolved() const;

    // An unresolved provider answers the five reads below with a debug
    // assertion, otherwise 0 and no channel (zeros from sampleBlock).

    /// A constant: one channel of exactly `count` copies of the value. A
    /// closure: one channel of exactly `count` samples, body(graph, i) at i.
    BlockResult calculatedSamples(const SynthGraph& graph, int count) const {
        // Generators and constants inline: every pull of a graph passes here.
        if (_kind == Kind::generator) return _generator->calculatedSamples(graph, count);
        if ((_kind == Kind::real || _kind == Kind::integer) && count >= 0 && count <= blockResultCapacity) [[likely]]
            return BlockResult{_constantChannel, 1, count};
        return calculatedSamplesOfValue(graph, count);
    }
    /// A closure gives body(graph, 0).
    double floatValue(const SynthGraph& graph) const;
    /// An integer comes back unchanged; a real or a closure's value is truncated, saturating.
    std::int64_t intValue(const SynthGraph& graph) const;
    /// True for a closure and for control-rate generators.
    bool needsInterpolation() const;
    /// A constant: `count` copies of the value. A closure: its samples, computed again.
    const double* sampleBlock(const SynthGraph& graph, int count, double previousValue) const;

    /// The value of a constant (an integer converted); 0 for every other kind.
    double constantValue() const {
        if (_kind == Kind::real) return _real;
        if (_kind == Kind::integer) return static_cast<double>(_integer);
        return 0.0;
    }
    /// A real or an integer: an input whose every read gives the same value.
    bool isConstant() const { return _kind == Kind::real || _kind == Kind::integer; }

    /// Reads this input for a compute of `count` samples: pulled when `pull`
    /// (the generator decided how it reads each input when it was built), else
    /// once as its scalar value. A pull with channels must hold `count` samples:
    /// a shorter one stops the program.
    InputSamples read(const SynthGraph& graph, int count, bool pull) const;
    /// The same, for the few readers that have a rule of their own for a
    /// short pull (InputSamples::isComplete tells).
    InputSamples readAllowingShortPull(const SynthGraph& graph, int count, bool pull) const {
        if (!pull) return InputSamples{BlockResult{}, floatValue(graph), true, count};
        return InputSamples::of(calculatedSamples(graph, count), count);
    }

private:
    BlockResult calculatedSamplesOfValue(const SynthGraph& graph, int count) const;

    struct ConstantSamples;
    struct ClosureSamples;

    template <std::integral T>
    static std::int64_t clampToInt64(T value) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(INT64_MAX)) return INT64_MAX;
        }
        return static_cast<std::int64_t>(value);
    }

    Kind _kind;
    union {
        double _real;
        std::int64_t _integer;
    };
    std::shared_ptr<Generator> _generator;
    std::shared_ptr<ConstantSamples> _samples;
    // The channel table of `_samples`, for the inline constant pull.
    double* const* _constantChannel = nullptr;
    std::shared_ptr<ClosureSamples> _closure;
    std::shared_ptr<const GeneratorInputProvider> _provider;
};

}  // namespace brellin
