#pragma once
// Rigs of the application's own pedal kinds, as an earlier run would have
// autosaved them, for the start-up tests in process and as a child process.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "Platform/Json.h"
#include "Platform/Uuid.h"

#include <optional>
#include <string>

namespace fuzzmoor::test {

/// A pedal of a registered kind with its first knob 30% of the way up its range.
inline PedalState turnedPedal(const PedalType& type) {
    const auto pedal = PedalRegistry::makePedal(type.rawValue());
    PedalState record = captureState(*pedal);
    record.id = platform::Uuid::random();
    const PedalRange range = pedal->knobs().at(0).range;
    record.knobValues.at(0) = range.lower + 0.3 * (range.upper - range.lower);
    return record;
}

/// Two boards, three pedals, every one turned, in the application's layout
/// and on its live input, at 100 bpm.
inline FuzzmoorState twoBoardApplicationRig() {
    FuzzmoorState rig;
    rig.version = presetFormatVersion;
    rig.boards = {
        BoardState{.id = platform::Uuid::random(),
                   .label = "Rhythm",
                   .segments = {turnedPedal(PedalType::overdrive), turnedPedal(PedalType::fuzz)}},
        BoardState{.id = platform::Uuid::random(), .label = "Lead", .segments = {turnedPedal(PedalType::distortion)}},
    };
    rig.bpm = 100.0;
    rig.tempoEnabled = true;
    rig.inputSource = InputSource::liveInput(0);
    rig.numInputChannels = 1;
    rig.numOutputChannels = 2;
    return rig;
}

/// The autosave file's text.
inline std::string autosaveText(std::optional<platform::Uuid> id, const FuzzmoorState& state) {
    return platform::serializeJson(AutosaveEnvelope{.currentRigID = id, .state = state}.toJson());
}

}  // namespace fuzzmoor::test
