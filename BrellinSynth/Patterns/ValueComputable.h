#pragma once
// A value source: something user code can ask for a number at an event index
// and a time (seconds on the caller's own axis). Constants ignore both, an
// envelope reads only the time, a closure gets both; a pattern of computable
// values is one too (Pattern.h). Nothing in the engine takes one: it is how
// control-side code asks any of these for a value in one way.
#include "BrellinSynth/Envelopes/Envelope.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace brellin {

/// `value` truncated toward zero. Stops the program unless it is finite and
/// within std::int64_t.
std::int64_t truncateToInt(double value);

class ValueComputable {
public:
    virtual ~ValueComputable() = default;

    virtual double compute(std::int64_t index, double timestamp) = 0;
    /// `compute` truncated toward zero; see truncateToInt.
    virtual std::int64_t intCompute(std::int64_t index, double timestamp) {
        return truncateToInt(compute(index, timestamp));
    }
};

class ConstantValue final : public ValueComputable {
public:
    explicit ConstantValue(double value) noexcept : _value(value) {}
    double compute(std::int64_t, double) override { return _value; }

private:
    double _value;
};

class IntegerValue final : public ValueComputable {
public:
    explicit IntegerValue(std::int64_t value) noexcept : _value(value) {}
    double compute(std::int64_t, double) override { return static_cast<double>(_value); }
    std::int64_t intCompute(std::int64_t, double) override { return _value; }

private:
    std::int64_t _value;
};

/// The envelope's level `timestamp` seconds in; the index plays no part.
class EnvelopeValue final : public ValueComputable {
public:
    explicit EnvelopeValue(Envelope envelope) : _envelope(std::move(envelope)) {}
    double compute(std::int64_t, double timestamp) override { return _envelope.valueAtTime(timestamp); }

private:
    Envelope _envelope;
};

/// body(index, timestamp). The body may be called from any thread.
class ValueComputableClosure final : public ValueComputable {
public:
    explicit ValueComputableClosure(std::function<double(std::int64_t, double)> body) : _body(std::move(body)) {}
    double compute(std::int64_t index, double timestamp) override { return _body(index, timestamp); }

private:
    std::function<double(std::int64_t, double)> _body;
};

}  // namespace brellin
