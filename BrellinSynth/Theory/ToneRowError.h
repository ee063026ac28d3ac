#pragma once
// What the tone-row operations fail with: a tagged value with its payload;
// what() is the case name.
#include "BrellinSynth/Score/Values/Pitch.h"

#include <cstdint>
#include <stdexcept>

namespace brellin {

class ToneRowError : public std::runtime_error {
public:
    enum class Kind { notTwelveToneRow, nonNamedPitch };

    /// Not twelve pitches, or not twelve pitch classes among them.
    static ToneRowError notTwelveToneRow(std::int64_t pitchCount, std::int64_t distinctClasses) {
        return {Kind::notTwelveToneRow, pitchCount, distinctClasses, Pitch::noPitch};
    }
    /// A row pitch that is not spelled.
    static ToneRowError nonNamedPitch(Pitch pitch) { return {Kind::nonNamedPitch, 0, 0, pitch}; }

    Kind kind() const noexcept { return _kind; }
    /// The payload of notTwelveToneRow; 0 otherwise.
    std::int64_t pitchCount() const noexcept { return _pitchCount; }
    std::int64_t distinctClasses() const noexcept { return _distinctClasses; }
    /// The payload of nonNamedPitch; noPitch otherwise.
    Pitch pitch() const noexcept { return _pitch; }

    static const char* caseName(Kind kind) noexcept;

    friend bool operator==(const ToneRowError& a, const ToneRowError& b) noexcept {
        return a._kind == b._kind && a._pitchCount == b._pitchCount && a._distinctClasses == b._distinctClasses &&
               a._pitch == b._pitch;
    }

private:
    ToneRowError(Kind kind, std::int64_t pitchCount, std::int64_t distinctClasses, Pitch pitch)
        : std::runtime_error(caseName(kind)), _kind(kind), _pitchCount(pitchCount), _distinctClasses(distinctClasses),
          _pitch(pitch) {}

    Kind _kind;
    std::int64_t _pitchCount;
    std::int64_t _distinctClasses;
    Pitch _pitch;
};

}  // namespace brellin
