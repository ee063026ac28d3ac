#pragma once
// Board switches heard: boards of one test pedal each, played the 100 Hz sine,
// and the output read back as its gain over that sine, block by block, so a
// crossfade shows as a run of gains from one board's to the other's.
//
//   oneOfBoard(*fuzzmoor, NegatingTestPedal::typeName);
//   const auto gains = sineGains(out, firstFrame);   // one per block
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalType.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace fuzzmoor::test {

/// The input: a 100 Hz sine at half scale, by frame.
inline double sine100(std::int64_t n) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * static_cast<double>(n) / SessionRig::sampleRate);
}

/// A new board of one pedal of `type`, its master gain at 1.
inline std::shared_ptr<PedalBoard> oneOfBoard(Fuzzmoor& fuzzmoor, const char* type) {
    // The append builds the board again, with its output stage.
    auto made = fuzzmoor.appendPedal(PedalType(type), fuzzmoor.addBoard());
    made->outputStageNodes().masterGainNode->update(1.0);
    return made;
}

/// The output over the sine, one ratio per whole block of `out`: the block's
/// projection on the sine that started at frame `start`.
inline std::vector<double> sineGains(const std::vector<float>& out, std::int64_t start) {
    std::vector<double> ratios;
    for (std::size_t b = 0; b + SessionRig::blockSize <= out.size(); b += SessionRig::blockSize) {
        double cross = 0.0;
        double power = 0.0;
        for (std::size_t k = b; k < b + SessionRig::blockSize; ++k) {
            const double in = sine100(start + static_cast<std::int64_t>(k));
            cross += in * out[k];
            power += in * in;
        }
        ratios.push_back(cross / power);
    }
    return ratios;
}

}  // namespace fuzzmoor::test
