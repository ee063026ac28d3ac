#pragma once
// What building a sequence from placed elements fails with. what() is the
// case name ("overlap", "negativeBeat", "invalidVoice").
#include <cstdint>
#include <stdexcept>
#include <string>

namespace brellin {

class ScoreTimelineError : public std::runtime_error {
public:
    enum class Kind : std::uint8_t { overlap, negativeBeat, invalidVoice };

    /// An element starts at atBeat before the previous one ends.
    static ScoreTimelineError overlap(double atBeat, double previousEndsAtBeat, std::string elementDescription) {
        return {Kind::overlap, atBeat, previousEndsAtBeat, std::move(elementDescription), 0};
    }
    /// A placement before 0, or not a number.
    static ScoreTimelineError negativeBeat(double beat) { return {Kind::negativeBeat, beat, 0.0, {}, 0}; }
    static ScoreTimelineError invalidVoice(int voice) { return {Kind::invalidVoice, 0.0, 0.0, {}, voice}; }

    Kind kind() const noexcept { return _kind; }
    /// overlap: the later element's position; negativeBeat: the beat.
    double atBeat() const noexcept { return _beat; }
    double previousEndsAtBeat() const noexcept { return _previousEnd; }
    /// The kind name of the later element of an overlap.
    const std::string& elementDescription() const noexcept { return _description; }
    int voice() const noexcept { return _voice; }

    static const char* caseName(Kind kind) noexcept {
        static constexpr const char* names[] = {"overlap", "negativeBeat", "invalidVoice"};
        return names[static_cast<int>(kind)];
    }

    /// Same case and payload; reals compare as reals.
    friend bool operator==(const ScoreTimelineError& a, const ScoreTimelineError& b) {
        return a._kind == b._kind && a._beat == b._beat && a._previousEnd == b._previousEnd &&
               a._description == b._description && a._voice == b._voice;
    }

private:
    ScoreTimelineError(Kind kind, double beat, double previousEnd, std::string description, int voice)
        : std::runtime_error(caseName(kind)),
          _kind(kind),
          _beat(beat),
          _previousEnd(previousEnd),
          _description(std::move(description)),
          _voice(voice) {}

    Kind _kind;
    double _beat;
    double _previousEnd;
    std::string _description;
    int _voice;
};

}  // namespace brellin
