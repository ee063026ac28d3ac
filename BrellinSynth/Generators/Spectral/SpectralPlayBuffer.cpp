#include "BrellinSynth/Generators/Spectral/SpectralPlayBuffer.h"

#include "BrellinSynth/Buffers/SpectralBuffer.h"
#include "BrellinSynth/Buffers/SpectralFrameBuffer.h"
#include "BrellinSynth/Generators/Spectral/SpectralFramePlayback.h"
#include "BrellinSynth/Generators/Spectral/SpectralStageMath.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brellin {

namespace {

double checkedStart(double startPos) {
    platform::precondition(std::isfinite(startPos), "SpectralPlayBuffer: the start position must be finite");
    return startPos;
}

/// A rate as the position moves by it: NaN holds, and the magnitude stays
/// where every position it reaches is still finite.
double heldRate(double rate) {
    constexpr double limit = 1e12;
    return rate >= -limit ? (rate <= limit ? rate : limit) : (std::isnan(rate) ? 0.0 : -limit);
}

}  // namespace

std::shared_ptr<SpectralPlayBuffer> SpectralPlayBuffer::make(const Parameters& parameters) {
    auto player = std::make_shared<SpectralPlayBuffer>(Passkey{}, parameters);
    registerAutoFreeProbe(player, parameters.doneAction);
    return player;
}

SpectralPlayBuffer::SpectralPlayBuffer(Passkey, const Parameters& parameters)
    : SpectralBufferGenerator(1),
      _spectralBuffer(std::make_shared<SpectralBuffer>(
          spectral::checkedRecording(parameters.frames, parameters.fftSize, parameters.hopSize,
                                     "SpectralPlayBuffer needs a frame buffer of its FFT size and a hop of at least 1")
              ->fftSize())),
      _hopSize(parameters.hopSize),
      _frameBuffer(parameters.frames),
      _startPos(checkedStart(parameters.startPos)),
      _loop(parameters.loop),
      _doneAction(parameters.doneAction),
      _rate(parameters.rate),
      _hopClock(parameters.hopSize),
      _playPos(parameters.startPos),
      _halfSize(parameters.fftSize / 2),
      _binCount(parameters.fftSize / 2 - 1),
      _synthPhase(makeSpectralScratch<float>(_halfSize)),
      _interpMag(makeSpectralScratch<float>(_halfSize)),
      _phaseDelta(makeSpectralScratch<float>(_halfSize)) {}

void SpectralPlayBuffer::reset(double framePosition) noexcept {
    _resetTarget.store(std::isfinite(framePosition) ? framePosition : _startPos, std::memory_order_relaxed);
    _resetRequested.store(true, std::memory_order_release);
}

BlockResult SpectralPlayBuffer::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    std::fill_n(_result.channel(0), count, 0.0);
    _hopClock.run(count, [&] { writeFrame(); });
    return finish(graph, count);
}

void SpectralPlayBuffer::writeFrame() {
    SpectralBuffer& frame = *_spectralBuffer;
    if (_resetRequested.load(std::memory_order_acquire)) {
        _playPos = _resetTarget.load(std::memory_order_relaxed);
        _isDone = false;
        _didInvalidate = false;
        _resetRequested.store(false, std::memory_order_relaxed);
        _seedPhases = true;
        // Stages skip an invalid frame; the replayed ones are theirs again.
        frame.revalidate();
    } else if (_isDone) {
        // An ended player is silent, not its last frame for ever: the chain
        // resynthesises whatever the frame holds, valid or not.
        if (!_didInvalidate) silence(frame);
        return;
    }

    const SpectralFrameBuffer& frames = *_frameBuffer;
    const int usable = spectral::usableFrames(frames);
    if (usable < 1) {
        // Nothing to play (a file cut inside its first frame): silence from
        // this frame on, as after the end.
        end();
        _isDone = true;
        silence(frame);
        return;
    }
    const double r = heldRate(_rate.load(std::memory_order_acquire));
    const double position = _playPos;
    const spectral::FramePair at = spectral::framePair(position, usable);
    frames.interpolateMagnitudes(spectral::binSpan(_interpMag), at.from, at.to, at.fraction);
    const int n = _binCount;
    float* phase = _synthPhase.data() + 1;
    if (_seedPhases) {
        // The recording's own phases at the start: bins of one partial keep
        // their relation (neighbours half a turn apart), so each resynthesised
        // frame lies where the synthesis window is open. From zeros, every
        // bin in phase, it would gather at the frame's edges and lose level.
        frames.interpolatePhases(spectral::binSpan(_synthPhase), at.from, at.to, at.fraction);
        _seedPhases = false;
    }
    // Each hop of output advances every bin by the recorded advance of one
    // hop, whatever the rate: that is the partial's own frequency. (Scaled
    // by the rate, the wrapped advance would move every partial: 220 Hz
    // comes out near 204 Hz at half speed.) Backwards, the phases run back;
    // at rate 0 the frame holds still.
    if (r != 0.0) {
        frames.phaseDifference(at.from, at.to, spectral::binSpan(_phaseDelta));
        if (r > 0.0)
            platform::vec::add(phase, _phaseDelta.data() + 1, phase, n);
        else
            platform::vec::subtract(phase, _phaseDelta.data() + 1, phase, n);
    }
    spectral::ieeeRemainders(phase, spectralTwoPi, phase, n);

    spectral::setInterpolatedEdges(frame, frames, at);
    std::copy_n(_interpMag.data() + 1, n, frame.magnitudes() + 1);
    std::copy_n(phase, n, frame.phases() + 1);

    const double next = position + r;
    _playPos = next;
    if (next < static_cast<double>(usable)) return;
    if (_loop) {
        const double span = static_cast<double>(usable) - _startPos;
        _playPos = span > 0.0 ? std::fmod(next - _startPos, span) + _startPos : _startPos;
        return;
    }
    end();
}

void SpectralPlayBuffer::silence(SpectralBuffer& frame) {
    frame.setDcValue(0.0f);
    frame.setNyquistValue(0.0f);
    std::fill_n(frame.magnitudes() + 1, _binCount, 0.0f);
    frame.invalidate();
    _didInvalidate = true;
}

void SpectralPlayBuffer::end() {
    switch (_doneAction) {
        case DoneAction::nothing: _isDone = true; break;
        case DoneAction::freeNode:
            _isDone = true;
            _needsFree.store(true, std::memory_order_release);
            break;
        case DoneAction::loop: _playPos = _startPos; break;
    }
}

}  // namespace brellin
