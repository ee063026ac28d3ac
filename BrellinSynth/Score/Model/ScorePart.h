#pragma once
// One part of a score: its MIDI channel, clef, optional key, transposition,
// meter and start offset, and its content. Every consumer reads the part's
// sounding time through events().
#include "BrellinSynth/Score/Model/ScoreElement.h"
#include "BrellinSynth/Score/Model/ScoreEvent.h"
#include "BrellinSynth/Score/Model/ScoreOffset.h"
#include "BrellinSynth/Score/Values/Clef.h"
#include "BrellinSynth/Score/Values/KeySignature.h"
#include "BrellinSynth/Score/Values/MeterMap.h"
#include "BrellinSynth/Score/Values/Transpose.h"

#include <optional>
#include <string>
#include <vector>

namespace brellin {

/// The fields of a part, named; id absent means id = name.
struct ScorePartParameters {
    std::string name;
    int channel = 0;
    Clef clef = Clef::treble;
    std::optional<KeySignature> keySignature = std::nullopt;
    std::optional<Transpose> transpose = std::nullopt;
    std::optional<MeterMap> meterMap = std::nullopt;
    std::optional<ScoreOffset> offset = std::nullopt;
    ScoreContent elements = {};
    std::optional<std::string> id = std::nullopt;
};

class ScorePart {
public:
    static constexpr int maxChannel = 15;

    /// The content is taken first, then a channel outside 0...15 stops the
    /// program.
    explicit ScorePart(ScorePartParameters parameters);

    std::string id;
    std::string name;
    int channel;
    Clef clef;
    std::optional<KeySignature> keySignature;
    std::optional<Transpose> transpose;
    std::optional<MeterMap> meterMap;
    std::optional<ScoreOffset> offset;
    std::vector<ScoreElement> elements;

    /// The content lowered on the part's channel with ties merged, in
    /// lowering order. Offset, transposition, key and meter are not applied.
    std::vector<ScoreEvent> events() const { return ScoreEvent::lower(elements, channel); }
    /// The largest beat + gated duration over the events; 0 when there are none.
    double soundingLength() const;
};

}  // namespace brellin
