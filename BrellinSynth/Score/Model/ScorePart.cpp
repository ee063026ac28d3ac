/*
 * Builds a part from its named parameters and finds how long it sounds by lowering its content
 * anew on each call.
 */
#include "BrellinSynth/Score/Model/ScorePart.h"

#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin {

// The id copies the name before the name is moved away. This holds because members initialize in
// declaration order, id before name.
ScorePart::ScorePart(ScorePartParameters parameters)
    : id(parameters.id.value_or(parameters.name)),
      name(std::move(parameters.name)),
      channel(parameters.channel),
      clef(parameters.clef),
      keySignature(parameters.keySignature),
      transpose(parameters.transpose),
      meterMap(std::move(parameters.meterMap)),
      offset(parameters.offset),
      elements(std::move(parameters.elements).take()) {
    if (channel < 0 || channel > maxChannel)
        platform::preconditionFailure("ScorePart: channel " + std::to_string(channel) + " is outside 0...15");
}

double ScorePart::soundingLength() const {
    double length = 0.0;
    // Voices restart at zero, so the last event need not end last.
    for (const ScoreEvent& event : events()) length = std::max(length, event.beat + event.gatedDuration());
    return length;
}

}  // namespace brellin
