#pragma once
// The error of creating a tempo clock. A tempo must be a finite number of beats
// per minute above 0: anything else has no sample time for a beat.
#include <stdexcept>

namespace brellin {

class BrellinClockError : public std::invalid_argument {
public:
    enum class Kind { invalidTempo };

    static BrellinClockError invalidTempo(double bpm);

    Kind kind() const { return _kind; }
    /// invalidTempo: the tempo that was refused.
    double tempo() const { return _tempo; }

private:
    BrellinClockError(Kind kind, const std::string& text, double tempo)
        : std::invalid_argument(text), _kind(kind), _tempo(tempo) {}

    Kind _kind;
    double _tempo;
};

}  // namespace brellin
