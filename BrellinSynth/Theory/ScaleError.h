#pragma once
// What scale construction and the spelled-pitch operations fail with: a
// tagged value with its payload; what() is the case name.
#include "BrellinSynth/Score/Values/NoteName.h"
#include "BrellinSynth/Score/Values/Pitch.h"

#include <stdexcept>

namespace brellin {

class ScaleError : public std::runtime_error {
public:
    enum class Kind { emptyDegrees, tonicMismatch, nonNamedPitch };

    /// No intervals, note names or pitches were given.
    static ScaleError emptyDegrees() { return {Kind::emptyDegrees, NoteName::cNatural, NoteName::cNatural, Pitch::noPitch}; }
    /// The first degree is not the tonic.
    static ScaleError tonicMismatch(NoteName tonic, NoteName firstDegree) {
        return {Kind::tonicMismatch, tonic, firstDegree, Pitch::noPitch};
    }
    /// An operation that needs spelled pitches met another kind.
    static ScaleError nonNamedPitch(Pitch pitch) { return {Kind::nonNamedPitch, NoteName::cNatural, NoteName::cNatural, pitch}; }

    Kind kind() const noexcept { return _kind; }
    /// The payload of tonicMismatch; C natural otherwise.
    NoteName tonic() const noexcept { return _tonic; }
    NoteName firstDegree() const noexcept { return _firstDegree; }
    /// The payload of nonNamedPitch; noPitch otherwise.
    Pitch pitch() const noexcept { return _pitch; }

    static const char* caseName(Kind kind) noexcept;

    friend bool operator==(const ScaleError& a, const ScaleError& b) noexcept {
        return a._kind == b._kind && a._tonic == b._tonic && a._firstDegree == b._firstDegree && a._pitch == b._pitch;
    }

private:
    ScaleError(Kind kind, NoteName tonic, NoteName firstDegree, Pitch pitch)
        : std::runtime_error(caseName(kind)), _kind(kind), _tonic(tonic), _firstDegree(firstDegree), _pitch(pitch) {}

    Kind _kind;
    NoteName _tonic;
    NoteName _firstDegree;
    Pitch _pitch;
};

}  // namespace brellin
