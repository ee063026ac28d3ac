#pragma once
// Plays one dynamics pedal alone on the board rig with the render thread
// guarded, and measures what its output bus carried: levels of squares over
// whole periods, sine components (amplitudeAt, WetGraph.h), gains sample by
// sample. Controls are set by label (setControl, PedalGraphChecks.h).
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Pedals/Drive/WetGraph.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/BrellinFuzzmoor/Support/PedalGraphChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace fuzzmoor::test {

inline double fromDb(double db) { return std::pow(10.0, db / 20.0); }

/// A square of `levelDb` dBFS (its peak, which is also its RMS) and `period` samples.
inline double square(double levelDb, std::int64_t n, std::int64_t period = 48) {
    return (n % period < period / 2 ? 1.0 : -1.0) * fromDb(levelDb);
}

/// The pedal alone on a board, played `blocks` guarded blocks of `signal`
/// (frame 0 on the first of them); its output bus, block after block.
inline std::vector<double> playPedal(const std::shared_ptr<Pedal>& pedal, BoardRig::Signal signal, int blocks,
                                     const BoardRig::BeforeBlock& beforeBlock = {}) {
    BoardRig rig;
    rig.board().add(pedal);
    rig.setInput(std::move(signal));
    const auto heard = rig.renderGuarded(blocks, {pedal->outputBus()}, beforeBlock);
    return std::vector<double>(heard[0].begin(), heard[0].end());
}

/// The RMS of signal[start, start + length) in dB.
inline double rmsDb(const std::vector<double>& signal, std::size_t start, std::size_t length) {
    double sum = 0.0;
    for (std::size_t n = start; n < start + length; ++n) sum += signal[n] * signal[n];
    return 10.0 * std::log10(sum / static_cast<double>(length));
}

}  // namespace fuzzmoor::test
