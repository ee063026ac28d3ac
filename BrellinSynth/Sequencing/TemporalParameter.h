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

    TemporalParameter(double value) : _constant(value) {}  // NOLINT: a constant converts implicitly
    TemporalParameter(Envelope envelope) : _varying(std::move(envelope)) {}   // NOLINT
    TemporalParameter(Function function) : _varying(std::move(function)) {}  // NOLINT

    /// A constant resolves to constant() whatever the time and counter.
    bool isConstant() const { return _varying.index() == 0; }
    double constant() const { return _constant; }

    double resolve(double elapsed, std::int64_t counter) const {
        // Constants are the common case: one test, no dispatch.
        if (isConstant()) return _constant;
        if (const Envelope* envelope = std::get_if<Envelope>(&_varying)) return envelope->valueAtTime(elapsed);
        return std::get<Function>(_varying)(elapsed, counter);
    }

private:
    double _constant = 0.0;
    std::variant<std::monostate, Envelope, Function> _varying;
};

}  // namespace brellin
