#pragma once
// What the table oscillators' tests share: tables from values, tables whose
// release is counted or whose death is recorded, a synthesizer that writes a
// generator's first channel to output bus 0, and the alias level of a render.
#include "BrellinSynth/Buffers/BrellinBuffer.h"
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Graph/Generator.h"
#include "tests/support/AllocationGuard.h"
#include "tests/support/DestructorProbe.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/GeneratorWriter.h"
#include "tests/support/SpectrumPeaks.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace fuzzmoor::test {

inline std::shared_ptr<brellin::BrellinBuffer> tableOf(const std::vector<double>& values) {
    auto b = std::make_shared<brellin::BrellinBuffer>(static_cast<std::int64_t>(values.size()), 1);
    std::copy(values.begin(), values.end(), b->recordingData());
    return b;
}

/// A copy of `source` whose last release adds one to `releases`.
inline std::shared_ptr<brellin::BrellinBuffer> countedCopy(const brellin::BrellinBuffer& source,
                                                           std::atomic<int>& releases) {
    auto* b = new brellin::BrellinBuffer(source.count(), source.channelCount());
    std::copy(source.data(), source.data() + source.totalSampleCount(), b->recordingData());
    return std::shared_ptr<brellin::BrellinBuffer>(b, [&releases](brellin::BrellinBuffer* dead) {
        delete dead;
        releases.fetch_add(1);
    });
}

/// A buffer whose death is recorded with `tag`: the probe owns it, the
/// handle aliases it, so both die together.
struct ProbedTable : DestructorProbe {
    ProbedTable(std::shared_ptr<DeathRecord> deaths, int tag, std::int64_t frames, int channels = 1)
        : DestructorProbe(std::move(deaths), tag), buffer(frames, channels) {}
    brellin::BrellinBuffer buffer;
};
inline std::shared_ptr<brellin::BrellinBuffer> probedCopy(const brellin::BrellinBuffer& source,
                                                          std::shared_ptr<DeathRecord> deaths, int tag) {
    auto owner = std::make_shared<ProbedTable>(std::move(deaths), tag, source.count(), source.channelCount());
    std::copy(source.data(), source.data() + source.totalSampleCount(), owner->buffer.recordingData());
    return std::shared_ptr<brellin::BrellinBuffer>(owner, &owner->buffer);
}

/// The strongest component more than `guardBins` bins from every harmonic of
/// `fundamental`, in dB relative to the fundamental's bin, over a
/// Blackman-Harris spectrum of `points` samples from `start`.
template <class T>
double aliasLevelDb(std::span<const T> signal, std::size_t start, int points, double fundamental,
                    double sampleRate, int guardBins = 8) {
    const std::vector<double> power = blackmanHarrisPowerSpectrum(signal, start, points);
    const double binHz = sampleRate / points;
    const auto fundamentalBin = static_cast<std::size_t>(std::lround(fundamental / binHz));
    double top = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double hz = static_cast<double>(k) * binHz;
        const double nearest = std::max(1.0, std::round(hz / fundamental)) * fundamental;
        if (std::abs(hz - nearest) <= guardBins * binHz) continue;
        top = std::max(top, power[k]);
    }
    return 10.0 * std::log10(top / power[fundamentalBin]);
}

}  // namespace fuzzmoor::test
