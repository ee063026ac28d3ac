/*
 * Sizes and checks the delay ring and lays out generator inputs for sample loops. A ring's limits
 * are checked before its memory is allocated, and its power-of-two length then gives the mask that
 * wraps each index.
 */
#include "BrellinSynth/Generators/Modulation/ModulatedDelay.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace brellin::modulated_delay {

namespace {

// Far beyond any memory; every whole number up to it is exact as a double.
constexpr double largestDelaySamples = 9007199254740992.0;  // 2^53

// For m = 960 at least 962 slots are needed, giving 1024; m = 1023 needs 1025 and doubles to 2048.
// Even m = 0 gets 2.
std::int64_t ringLength(std::int64_t m) {
    std::int64_t n = 2;
    while (n < m + 2) n *= 2;
    return n;
}

double checkedDelaySamples(double maxDelayTime, double sampleRate, const char* owner) {
    checkedSampleRate(sampleRate, owner);
    const double product = maxDelayTime * sampleRate;
    // NaN fails both tests; -0 passes as 0.
    platform::precondition(product >= 0.0 && product <= largestDelaySamples,
                           std::string(owner) + ": the longest delay must be a finite, non-negative number of samples");
    // Rounded up so that the full requested time fits: 100.25 samples become 101.
    return std::ceil(product);
}

}  // namespace

double checkedSampleRate(double sampleRate, const char* owner) {
    platform::precondition(std::isfinite(sampleRate) && sampleRate > 0.0,
                           std::string(owner) + ": the sample rate must be a positive finite number");
    return sampleRate;
}

Ring::Ring(double maxDelayTime, double sampleRate, const char* owner)
    : _maxDelaySamples(checkedDelaySamples(maxDelayTime, sampleRate, owner)) {
    // A product of -0 counts as 0.
    const std::int64_t m = static_cast<std::int64_t>(_maxDelaySamples);
    _maxDelaySamples = static_cast<double>(m);
    // Zeros make a tap that reaches back before the first write read silence.
    _samples.assign(static_cast<std::size_t>(ringLength(m)), 0.0);
    // Must follow the assign, since length() reads the vector's size.
    _mask = length() - 1;
}

const double* spelledOut(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count,
                         double* scratch) {
    if (!isGenerator) {
        std::fill_n(scratch, count, input.floatValue(graph));
        return scratch;
    }
    const InputSamples read = input.readAllowingShortPull(graph, count, true);
    // A full pull is handed back without a copy, so callers must use the returned pointer and not
    // assume that `scratch` was filled.
    if (const double* pulled = read.pulledChannel(0); pulled != nullptr && read.pulled.length >= count) return pulled;
    read.copyChannel(0, scratch);
    return scratch;
}

}  // namespace brellin::modulated_delay
