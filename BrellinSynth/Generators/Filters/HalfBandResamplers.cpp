#include "BrellinSynth/Generators/Filters/HalfBandResamplers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace brellin {

namespace {

std::atomic<int> tableBuilds{0};

HalfbandCoefficients buildTable() {
    // The prototype's outer taps, outermost first. They add up to
    // 0.2488971530204765; scaled to 0.25 the filter passes DC at exactly 1.
    constexpr HalfbandCoefficients prototype{-0.0023149809904275693, 0.0054120947830147365,
                                             -0.015865887715102795,  0.038545087945368525,
                                             -0.08925790518529714,   0.3123787441829207};
    double sum = 0.0;
    for (const double p : prototype) sum += p;
    HalfbandCoefficients table{};
    for (std::size_t k = 0; k < table.size(); ++k) table[k] = prototype[k] * 0.25 / sum;
    tableBuilds.fetch_add(1, std::memory_order_relaxed);
    return table;
}

// The block loops: each output is one lane's sum over contiguous arrays, so
// the compiler vectorises across outputs, in wider vectors where the
// processor has them (exact operations in the same order: the same bits
// either way); the default build stays portable.

/// line[i - k] is the age-k input of output i (line[-11] onwards readable).
__attribute__((target_clones("avx2", "default"))) void upsampleLoop(const HalfbandCoefficients& c,
                                                                     const double* line, int count,
                                                                     double* earlier, double* later) {
    for (int i = 0; i < count; ++i) {
        const double* age = line + i;
        earlier[i] = 2.0 * halfbandOuterTaps(c, [age](int k) { return age[-k]; });
        later[i] = age[-5];
    }
}

/// newer[i - k] is the newer sample of the pair k before pair i (from
/// newer[-11]), older[i - k] its older one (from older[-5]).
__attribute__((target_clones("avx2", "default"))) void downsampleLoop(const HalfbandCoefficients& c,
                                                                       const double* older, const double* newer,
                                                                       int count, double* out) {
    for (int i = 0; i < count; ++i) {
        const double* pairs = newer + i;
        out[i] = halfbandOuterTaps(c, [pairs](int k) { return pairs[-k]; }) + 0.5 * older[i - 5];
    }
}

}  // namespace

// The block calls copy the ring's history into a straight line on the stack,
// run the loop over it and leave the ring holding the line's newest samples,
// its write position at 0, so a per-sample call can follow.

void HalfbandUpsampler2x::processBlock(const double* in, int count, double* earlier, double* later) {
    constexpr int history = ringLength - 1;
    double line[history + halfbandBlockPiece];
    for (int done = 0; done < count;) {
        const int n = std::min(halfbandBlockPiece, count - done);
        // The oldest kept sample is the one the next write replaces.
        for (int t = 0; t < history; ++t)
            line[t] = _delayLine[static_cast<std::size_t>((_writeIdx + 1 + t) % ringLength)];
        std::copy_n(in + done, n, line + history);
        upsampleLoop(*_coefs, line + history, n, earlier + done, later + done);
        for (int t = 0; t < ringLength; ++t) {
            const double sample = line[history + n - ringLength + t];
            _delayLine[static_cast<std::size_t>(t)] = sample;
            _delayLine[static_cast<std::size_t>(t + ringLength)] = sample;
        }
        _writeIdx = 0;
        done += n;
    }
}

void HalfbandDownsampler2x::processBlock(const double* older, const double* newer, int count, double* out) {
    // The ring ends each call on a newer sample: its even ages are newer
    // samples of earlier pairs, its odd ages their older ones.
    constexpr int newerHistory = 11;
    constexpr int olderHistory = 10;
    double newerLine[newerHistory + halfbandBlockPiece];
    double olderLine[olderHistory + halfbandBlockPiece];
    for (int done = 0; done < count;) {
        const int n = std::min(halfbandBlockPiece, count - done);
        const double* age = _delayLine.data() + _writeIdx - 1 + ringLength;
        for (int k = 1; k <= newerHistory; ++k) newerLine[newerHistory - k] = age[-2 * (k - 1)];
        for (int k = 1; k <= olderHistory; ++k) olderLine[olderHistory - k] = age[-(2 * k - 1)];
        std::copy_n(newer + done, n, newerLine + newerHistory);
        std::copy_n(older + done, n, olderLine + olderHistory);
        downsampleLoop(*_coefs, olderLine + olderHistory, newerLine + newerHistory, n, out + done);
        // The 23 newest samples, oldest first: a newer one, then eleven pairs.
        const int last = n - 1;
        store(0, newerLine[last]);
        for (int q = 0; q < olderHistory + 1; ++q) {
            store(1 + 2 * q, olderLine[last + q]);
            store(2 + 2 * q, newerLine[last + 1 + q]);
        }
        _writeIdx = 0;
        done += n;
    }
}

void HalfbandUpsampler4x::processBlock(const double* in, int count, double* earlier, double* later) {
    double first[halfbandBlockPiece];
    double second[halfbandBlockPiece];
    double twice[2 * halfbandBlockPiece];
    for (int done = 0; done < count;) {
        const int n = std::min(halfbandBlockPiece, count - done);
        stage1.processBlock(in + done, n, first, second);
        for (int i = 0; i < n; ++i) {
            twice[2 * i] = first[i];
            twice[2 * i + 1] = second[i];
        }
        stage2.processBlock(twice, 2 * n, earlier + 2 * done, later + 2 * done);
        done += n;
    }
}

void HalfbandDownsampler4x::processBlock(const double* older, const double* newer, int count, double* out) {
    double twice[2 * halfbandBlockPiece];
    double first[halfbandBlockPiece];
    double second[halfbandBlockPiece];
    for (int done = 0; done < count;) {
        const int n = std::min(halfbandBlockPiece, count - done);
        stage1.processBlock(older + 2 * done, newer + 2 * done, 2 * n, twice);
        for (int i = 0; i < n; ++i) {
            first[i] = twice[2 * i];
            second[i] = twice[2 * i + 1];
        }
        stage2.processBlock(first, second, n, out + done);
        done += n;
    }
}

const HalfbandCoefficients& halfbandCoefficients() {
    // The language makes the first call build it once while racing callers wait.
    static const HalfbandCoefficients table = buildTable();
    return table;
}

int halfbandCoefficientBuilds() { return tableBuilds.load(std::memory_order_relaxed); }

}  // namespace brellin
