/*
 * Keeps a running phase advance per bin while live, then replays one captured frame with those
 * advances. process picks the path from _state: track while live, capture once two frames have
 * been tracked, hold while frozen. The control side touches only _state; the arrays and the frame
 * count belong to the thread that calls process. Interior bins sit at their own index, with DC and
 * Nyquist kept apart.
 */
#include "BrellinSynth/Generators/Spectral/SpectralFreeze.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>

namespace brellin {

namespace {

int checkedHalfSize(int fftSize) {
    // A power of two shares no bits with the number below it: 8 & 7 is 0, but 6 & 5 is 4.
    platform::precondition(fftSize >= 4 && fftSize <= (1 << 24) && (fftSize & (fftSize - 1)) == 0,
                           "SpectralFreeze: the FFT size must be a power of two of at least 4");
    return fftSize / 2;
}

}  // namespace

SpectralFreeze::SpectralFreeze(int fftSize)
    : _halfSize(checkedHalfSize(fftSize)),
      _previousPhase(makeSpectralScratch<float>(_halfSize)),
      _phaseAdvance(makeSpectralScratch<float>(_halfSize)),
      _frozenMagnitude(makeSpectralScratch<float>(_halfSize)),
      _frozenPhase(makeSpectralScratch<float>(_halfSize)) {}

void SpectralFreeze::requestFreeze() noexcept {
    // The exchange succeeds only from tracking, so a repeated request cannot restart a capture or
    // disturb a held frame.
    std::uint8_t expected = tracking;
    _state.compare_exchange_strong(expected, pending, std::memory_order_acq_rel, std::memory_order_acquire);
}

void SpectralFreeze::unfreeze() noexcept { _state.store(tracking, std::memory_order_release); }

void SpectralFreeze::process(SpectralBuffer& frame, const SynthGraph&) {
    // A skipped frame leaves the state alone, so a pending capture goes on waiting and held phases
    // do not advance.
    if (frame.fftSize() != 2 * _halfSize || !frame.isValid()) return;
    const std::uint8_t state = _state.load(std::memory_order_acquire);
    if (state == frozen) {
        hold(frame);
        return;
    }
    if (state == pending && _framesTracked >= 2) {
        capture(frame);
        std::uint8_t expected = pending;
        if (_state.compare_exchange_strong(expected, frozen, std::memory_order_acq_rel, std::memory_order_acquire)) {
            // Keeps the last live phase up to date, in case unfreeze arrives before hold has run
            // and tracking resumes at the next frame.
            std::copy_n(frame.phases() + 1, _halfSize - 1, _previousPhase.data() + 1);
            return;
        }
        // Withdrawn while the capture ran: the frame is tracked, no more.
    }
    track(frame);
}

void SpectralFreeze::track(const SpectralBuffer& frame) {
    const int n = _halfSize - 1;
    const float* phase = frame.phases() + 1;
    float* advance = _phaseAdvance.data() + 1;
    platform::vec::subtract(phase, _previousPhase.data() + 1, advance, n);
    wrapPhasesOnce(advance, n);
    std::copy_n(phase, n, _previousPhase.data() + 1);
    // The first frame after a reset is compared with an old phase; only the second gives a usable
    // advance, hence the count up to 2.
    _framesTracked = std::min(_framesTracked + 1, 2);
}

// The frame passes unchanged; the advances measured before it are kept.
void SpectralFreeze::capture(const SpectralBuffer& frame) {
    const int n = _halfSize - 1;
    _frozenDc = frame.dcValue();
    _frozenNyquist = frame.nyquistValue();
    std::copy_n(frame.magnitudes() + 1, n, _frozenMagnitude.data() + 1);
    std::copy_n(frame.phases() + 1, n, _frozenPhase.data() + 1);
}

void SpectralFreeze::hold(SpectralBuffer& frame) {
    // The advances are stale by the time the spectrum is live again.
    _framesTracked = 0;
    const int n = _halfSize - 1;
    float* phase = _frozenPhase.data() + 1;
    // The phase accumulates in _frozenPhase itself, so each held frame goes one advance further
    // than the last.
    platform::vec::add(phase, _phaseAdvance.data() + 1, phase, n);
    wrapPhasesOnce(phase, n);
    frame.setDcValue(_frozenDc);
    frame.setNyquistValue(_frozenNyquist);
    std::copy_n(_frozenMagnitude.data() + 1, n, frame.magnitudes() + 1);
    std::copy_n(phase, n, frame.phases() + 1);
}

}  // namespace brellin
