/*
 * Turns a stream of spectral frames into counted onsets, and the count into block triggers.
 * process() reduces a frame to one value with spectralFlux() or complexDomain(), puts it in a ring
 * of recent values, takes the ring's median and raises the serial when the value stands out.
 * Control pulls the chain it was given, then compares the serial with the one it saw last. The
 * serial is the link between the two: frame history stays in the detector, and each Control keeps
 * its own view of what is new.
 */
#include "BrellinSynth/Generators/Spectral/OnsetDetector.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralChain.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

namespace brellin {

namespace {

// Runs in the first member initialiser, so a bad parameter stops the program before scratch memory
// is sized from it. Returns the interior bins, without bin 0 and bin N/2: 511 for N = 1024.
int checkedBinCount(const OnsetDetector::Parameters& p) {
    platform::precondition(p.fftSize >= 4 && p.fftSize <= (1 << 24) && (p.fftSize & (p.fftSize - 1)) == 0,
                           "OnsetDetector: the FFT size must be a power of two of at least 4");
    platform::precondition(p.hopSize > 0 && p.hopSize < p.fftSize, "OnsetDetector: the hop must be in 1...N - 1");
    platform::precondition(p.medianWindowFrames >= 2 && p.medianWindowFrames <= 64,
                           "OnsetDetector: the median window must be 2...64 frames");
    platform::precondition(p.minHopsBetweenOnsets >= 0, "OnsetDetector: the refractory time must not be negative");
    platform::precondition(p.threshold > 0.0, "OnsetDetector: the threshold must be above 0");
    return p.fftSize / 2 - 1;
}

/// The IEEE remainder of x by spectralTwoPi for |x| up to 2.5 periods, in
/// compare-and-subtract steps the compiler vectorises: each step is exact
/// (the operands lie within a factor of two), and a value exactly half a
/// period out stays, as the remainder's ties-to-even quotient 0 keeps it.
inline float phaseRemainder(float x) {
    constexpr float half = 0.5f * spectralTwoPi;
    for (int step = 0; step < 2; ++step) x = x > half ? x - spectralTwoPi : x < -half ? x + spectralTwoPi : x;
    return x;
}

}  // namespace

// The history arrays hold N/2 values so that bin k sits at index k, with slot 0 unused.
OnsetDetector::OnsetDetector(const Parameters& parameters)
    : _binCount(checkedBinCount(parameters)),
      _method(parameters.method),
      _medianWindowFrames(parameters.medianWindowFrames),
      _threshold(static_cast<float>(parameters.threshold)),
      _minHopsBetweenOnsets(parameters.minHopsBetweenOnsets),
      _prevMag(makeSpectralScratch<float>(_binCount + 1)),
      _prevPhase(makeSpectralScratch<float>(_binCount + 1)),
      _prevPrevPhase(makeSpectralScratch<float>(_binCount + 1)),
      // The complex-domain work arrays only where that method runs.
      _curPhaseScratch(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _predPhaseScratch(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _curCosBuf(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _curSinBuf(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _predCosBuf(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _predSinBuf(makeSpectralScratch<float>(_method == OnsetDetectionMethod::complexDomain ? _binCount + 1 : 1)),
      _odfRing(makeSpectralScratch<float>(_medianWindowFrames)),
      _medianScratch(makeSpectralScratch<float>(_medianWindowFrames)),
      _warmupRemaining(_medianWindowFrames) {}

void OnsetDetector::process(SpectralBuffer& frame, const SynthGraph&) {
    // A skipped frame also leaves the warm-up and the refractory count alone, so both are measured
    // in accepted frames.
    if (_binCount < 1 || frame.fftSize() != fftSize() || !frame.isValid()) return;
    const float v = _method == OnsetDetectionMethod::spectralFlux ? spectralFlux(frame) : complexDomain(frame);

    _lastODF.store(v, std::memory_order_relaxed);
    _odfRing[_odfRingIndex] = v;
    _odfRingIndex = (_odfRingIndex + 1) % _medianWindowFrames;
    // Stops at its ceiling, so a long stretch without onsets can't overflow the count.
    if (_hopsSinceLastOnset < refractoryStart) ++_hopsSinceLastOnset;

    // With m = 8, frames 1 to 8 only fill the ring. Frame 9 is the first compared, by then against
    // the median of frames 2 to 9, itself included.
    if (_warmupRemaining >= 1) {
        --_warmupRemaining;
        _lastMedian.store(0.0f, std::memory_order_relaxed);
        return;
    }
    const float m = median();
    _lastMedian.store(m, std::memory_order_relaxed);
    const float threshold = _threshold.load(std::memory_order_relaxed);
    // At a threshold of 1.5, a median of 0.2 gives a limit of 0.3, while a median of 0 gives
    // 1.5e-6 rather than 0, which the faintest value would exceed.
    const float limit = m <= silentMedian ? threshold * silentMedian : m * threshold;
    // The count was already raised for this frame, so with a minimum of 4 an onset on frame 10
    // makes frame 14 the earliest next one; minimums of 0 and 1 act alike.
    if (v > limit && _hopsSinceLastOnset >= _minHopsBetweenOnsets.load(std::memory_order_relaxed)) {
        _onsetSerial.fetch_add(1, std::memory_order_relaxed);
        _hopsSinceLastOnset = 0;
    }
}

float OnsetDetector::spectralFlux(const SpectralBuffer& frame) {
    const float* mag = frame.magnitudes();
    float* prev = _prevMag.data();
    // Measured against no predecessor, the whole spectrum would look like a rise, so the first
    // frame only primes the history.
    if (!_havePrevMag) {
        std::copy_n(mag + 1, _binCount, prev + 1);
        _havePrevMag = true;
        return 0.0f;
    }
    float sum = 0.0f;
    for (int k = 1; k <= _binCount; ++k) {
        // Falls count as 0: changes of +3, +4 and -2 give a result of 5. With 0 as the first
        // argument of std::max, a NaN difference yields 0 as well.
        const float rise = std::max(0.0f, mag[k] - prev[k]);
        sum += rise * rise;
        prev[k] = mag[k];
    }
    return sum > 0.0f ? std::sqrt(sum) : 0.0f;
}

float OnsetDetector::complexDomain(const SpectralBuffer& frame) {
    const int n = _binCount;
    const float* mag = frame.magnitudes() + 1;
    const float* phase = frame.phases() + 1;
    float* prevMag = _prevMag.data() + 1;
    float* prevPhase = _prevPhase.data() + 1;
    float* prevPrevPhase = _prevPrevPhase.data() + 1;
    float v = 0.0f;
    if (_havePrevMag && _havePrevPhase && _havePrevPrevPhase) {
        float* predicted = _predPhaseScratch.data() + 1;
        float* current = _curPhaseScratch.data() + 1;
        for (int k = 0; k < n; ++k) {
            // Predicts a steady partial: the last phase plus the last advance. Phases within
            // -π...π give at most 3π in size, inside the helper's range; 3.0 after -3.0 predicts
            // 9.0, folded to about 2.717.
            predicted[k] = phaseRemainder(2.0f * prevPhase[k] - prevPrevPhase[k]);
            current[k] = phase[k];
        }
        float* curSin = _curSinBuf.data() + 1;
        float* curCos = _curCosBuf.data() + 1;
        float* predSin = _predSinBuf.data() + 1;
        float* predCos = _predCosBuf.data() + 1;
        platform::vec::sineCosine(current, curSin, curCos, n);
        platform::vec::sineCosine(predicted, predSin, predCos, n);
        // The differences in place, their lengths in the vector passes (the
        // phases are spent by now), then the sum in bin order.
        for (int k = 0; k < n; ++k) {
            // Subtracts the predicted bin from the current one as complex numbers. At an unchanged
            // magnitude of 1, a phase half a turn off gives a distance of 2, where the flux would
            // see 0.
            curCos[k] = mag[k] * curCos[k] - prevMag[k] * predCos[k];
            curSin[k] = mag[k] * curSin[k] - prevMag[k] * predSin[k];
        }
        float* distance = current;
        platform::vec::squaredMagnitude(curCos, curSin, distance, n);
        platform::vec::squareRoot(distance, distance, n);
        for (int k = 0; k < n; ++k) v += distance[k];
    }
    // The older phase moves first: storing the new one earlier would overwrite the value still to
    // be handed down.
    std::copy_n(prevPhase, n, prevPrevPhase);
    std::copy_n(phase, n, prevPhase);
    std::copy_n(mag, n, prevMag);
    // One flag is raised per frame, so frames 1 to 3 return 0 and frame 4 is the first measured.
    if (!_havePrevMag) {
        _havePrevMag = true;
    } else if (!_havePrevPhase) {
        _havePrevPhase = true;
    } else {
        _havePrevPrevPhase = true;
    }
    return v;
}

// Selection of the lower half in place: position m/2 ends up holding the
// median (the upper middle value for even m).
float OnsetDetector::median() {
    const int m = _medianWindowFrames;
    float* values = _medianScratch.data();
    // Reordering a copy keeps the ring in time order. For 5, 1, 4, 2 the loop places 1, 2, 4 and
    // the result is 4.
    std::copy_n(_odfRing.data(), m, values);
    for (int i = 0; i <= m / 2; ++i) {
        int smallest = i;
        for (int j = i + 1; j < m; ++j)
            if (values[j] < values[smallest]) smallest = j;
        std::swap(values[i], values[smallest]);
    }
    return values[m / 2];
}

// ---- Control ------------------------------------------------------------------

namespace {

bool holdsAsMonoStage(const SpectralChain::Audio& chain, const SpectralProcessor* detector) {
    for (const SpectralStage& stage : chain.stages()) {
        const auto* mono = std::get_if<SpectralStage::Mono>(&stage.kind);
        if (mono != nullptr && mono->processor.get() == detector) return true;
    }
    return false;
}

}  // namespace

OnsetDetector::Control::Control(std::shared_ptr<OnsetDetector> detector, std::shared_ptr<SpectralChain::Audio> analysis)
    : BlockRateControlGenerator(1), _detector(std::move(detector)), _analysis(std::move(analysis)) {
    platform::precondition(_detector != nullptr, "OnsetDetector::Control: no detector");
    platform::precondition(_analysis == nullptr || holdsAsMonoStage(*_analysis, _detector.get()),
                           "OnsetDetector::Control: the chain does not hold the detector as a mono stage");
    // Onsets counted before this control existed are taken as seen and raise no trigger.
    _lastSeenOnsetSerial = _detector->onsetSerial();
}

BlockResult OnsetDetector::Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // Pulled for its effect on the detector, before the serial is read; the other order would
    // report this block's onsets a block late.
    if (_analysis) (void)_analysis->calculatedSamples(graph, count);
    // An empty block has no sample to carry a trigger: an onset seen now waits
    // for the next block rather than be lost.
    if (count == 0) return finish(graph, count);
    const std::uint64_t serial = _detector->onsetSerial();
    const bool changed = serial != _lastSeenOnsetSerial;
    _lastSeenOnsetSerial = serial;
    double* out = _result.channel(0);
    std::fill_n(out, count, 0.0);
    if (changed) out[0] = 1.0;
    // Only sample 0 can hold a trigger, and a block of one keeps none back.
    _previousOutputValue = 0.0;
    return finish(graph, count);
}

}  // namespace brellin
