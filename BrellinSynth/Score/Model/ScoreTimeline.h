#pragma once
// Builds element sequences from elements placed at explicit positions:
// gaps become exact rests, and overlaps are either errors or shorten the
// earlier element. Every operation throws ScoreTimelineError.
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Model/ScoreTimelineError.h"
#include "BrellinSynth/Score/Values/BeatPosition.h"

#include <cstdint>
#include <map>
#include <vector>

namespace brellin {

class MeterMap;

enum class ScoreTimelineOverlap : std::uint8_t {
    /// An overlap is an error.
    trap,
    /// The earlier element ends where the later one starts; only a bare
    /// note, rest or chord can be shortened.
    truncatePrevious,
};

class ScoreTimeline {
public:
    template <class Position>
    struct Placement {
        Position at;
        ScoreElement element;
    };
    template <class Position>
    struct VoicePlacement {
        Position at;
        int voice;
        ScoreElement element;
    };

    /// One sequence, gaps filled with rests.
    static std::vector<ScoreElement> sequence(const std::vector<Placement<double>>& placements,
                                              ScoreTimelineOverlap overlap);
    /// As above; elements on one beat keep the map's order, ascending.
    static std::vector<ScoreElement> sequence(const std::map<double, ScoreElement>& beatMap,
                                              ScoreTimelineOverlap overlap);
    static std::vector<ScoreElement> sequence(const std::vector<Placement<BeatPosition>>& placements,
                                              const MeterMap& meterMap, ScoreTimelineOverlap overlap);

    /// One voice element per voice number, ascending; overlaps within a voice
    /// are errors, as are voice numbers below 1.
    static std::vector<ScoreElement> voices(const std::vector<VoicePlacement<double>>& placements);
    static std::vector<ScoreElement> voices(const std::vector<VoicePlacement<BeatPosition>>& placements,
                                            const MeterMap& meterMap);

    /// Voices 1, 2, ... assigned so that nothing overlaps: each element goes
    /// to the first voice already free at its position.
    static std::vector<ScoreElement> autoVoices(const std::vector<Placement<double>>& placements);
    static std::vector<ScoreElement> autoVoices(const std::vector<Placement<BeatPosition>>& placements,
                                                const MeterMap& meterMap);
};

}  // namespace brellin
