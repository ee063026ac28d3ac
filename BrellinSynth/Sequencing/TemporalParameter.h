#pragma once
// A parameter of a temporal algorithm: a constant, an envelope read at the
// elapsed time, or a function of the elapsed time and the caller's counter.
// Resolving allocates nothing, so a stream can be driven from tight loops.
#include "BrellinSynth/Envelopes/Envelope.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <variant>

namespace brellin {

class TemporalParameter {
public:
    using Function = std::function<double(double elapsed, std::int64_t counter)>;

    TemporalParameter(double value) : _value(value) {}                      // NOLINT: a constant converts implicitly
    TemporalParameter(Envelope envelope) : _value(std::move(envelope)) {}   // NOLINT
    TemporalParameter(Function function) : _value(std::move(function)) {}  // NOLINT

    double resolve(double elapsed, std::int64_t counter) const {
        if (const double* constant = std::get_if<double>(&_value)) return *constant;
        if (const Envelope* envelope = std::get_if<Envelope>(&_value)) return envelope->valueAtTime(elapsed);
        return std::get<Function>(_value)(elapsed, counter);
    }

private:
    std::variant<double, Envelope, Function> _value;
};

}  // namespace brellin
