#pragma once
// One section of a score: its own meter, key, tempo changes, repeats, end
// barline and parts. The score joins sections into one run of measures.
#include "BrellinSynth/Score/Model/ScorePart.h"
#include "BrellinSynth/Score/Model/TempoChange.h"
#include "BrellinSynth/Score/Values/BarlineStyle.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/RepeatStructure.h"

#include <optional>
#include <string>
#include <vector>

namespace brellin {

struct ScoreSection {
    std::string name;
    std::optional<MeterMap> meterMap = std::nullopt;
    std::optional<KeySignature> keySignature = std::nullopt;
    std::vector<TempoChange> tempoChanges = {};
    RepeatStructure repeats = RepeatStructure::none();
    std::optional<BarlineStyle> endBarline = std::nullopt;
    std::vector<ScorePart> parts = {};
};

}  // namespace brellin
