/*
 * Plays a packed envelope by moving a segment index and a sample position through its levels,
 * durations and curves. A queued envelope is installed before the inputs are read, because the
 * gate handling and the final level depend on the packet in place. nextLevel() prepares a segment
 * when the cached one no longer matches, gives one sample and makes the transitions between
 * segments; curveRun() only fills stretches inside a prepared segment and leaves its running curve
 * state in the same fields. The audio side writes every level, while the control side steps just
 * as far and ramps to the value it reached.
 */
#include "BrellinSynth/Generators/Envelopes/EnvelopeGen.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/GraphEngine.h"
#include "BrellinSynth/Graph/RootRegistration.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brellin::EnvelopeGen {

// ---- Base ----------------------------------------------------------------------

Base::Base(const Parameters& parameters)
    : _packet(parameters.envelope),
      _levelScale(parameters.levelScale.resolved()),
      _levelBias(parameters.levelBias.resolved()),
      _timeScale(parameters.timeScale.resolved()),
      _gate(parameters.gate.resolved()),
      _doneAction(parameters.doneAction) {}

bool Base::setEnvelope(const Envelope& envelope) {
    // Packed before anything is queued: a refused envelope leaves no trace.
    const EnvelopePacket packet(envelope);
    return _envInQueue.enqueue(packet);
}

void Base::drainEnvelopeQueue() {
    std::optional<EnvelopePacket> packet = _envInQueue.dequeue();
    if (!packet) return;
    _packet = *packet;
    const std::int64_t segments = _packet.segmentCount();
    // A shorter envelope pulls the index back: at segment 3, a new one with 2 segments goes on at
    // the start of segment 1. With no segments the index becomes 0, which already counts as run
    // out.
    if (_currentSegment >= segments) {
        _currentSegment = std::max<std::int64_t>(segments - 1, 0);
        _samplePos = 0;
    }
    // The cached constants belong to the old packet, so the next nextLevel() has to prepare again
    // even if the index is unchanged.
    _segCachedIndex = -1;
    _ended = false;
    _heldAtRelease = false;
}

Base::Inputs Base::readInputs(const SynthGraph& graph) {
    Inputs in;
    in.levelScale = _levelScale.floatValue(graph);
    in.levelBias = _levelBias.floatValue(graph);
    // A NaN time scale passes unchanged (every segment is then one sample).
    const double timeScale = _timeScale.floatValue(graph);
    in.timeScale = timeScale < 0.0 ? 0.0 : timeScale;
    in.sampleRate = graph.engine->sampleRate();
    // Without a loop or release node the gate input is not pulled at all and counts as open.
    if (_packet.loopNode() == -1 && _packet.releaseNode() == -1) {
        in.gate = 1.0;
    } else if (_released) {
        in.gate = 0.0;
    } else {
        const double g = _gate.floatValue(graph);
        if (g > 0.0) {
            in.gate = g;
        } else {
            // Latches on the first reading that is not above 0, NaN included. A gate that is
            // closed on the very first compute latches as well, and the loop and release nodes are
            // then passed straight through.
            _released = true;
            in.gate = 0.0;
        }
    }
    return in;
}

// Fixes the segment's length and curve state from the time scale at this moment, which is why a
// later change waits for the next preparation. A duration of 0.01 s at 48000 Hz and time scale 1
// gives n = 480. Past the last segment it does nothing.
void Base::prepareSegment(double sampleRate, double timeScale) {
    const std::int64_t s = _currentSegment;
    if (s >= _packet.segmentCount()) return;
    _segCachedIndex = s;
    _segCachedSampleRate = sampleRate;
    const auto index = static_cast<std::size_t>(s);
    _segStartLevel = _packet.levels()[index];
    _segEndLevel = _packet.levels()[index + 1];
    _segRange = _segEndLevel - _segStartLevel;
    const double n = timeScale * _packet.durations()[index] * sampleRate;
    _segSamples = n;
    _segCurve = EnvelopeSegmentCurve(_packet.curve(s));
    switch (_segCurve.kind()) {
        case EnvelopeSegmentCurve::Kind::parametric:
            _segDenom = _segCurve.denom();
            _segEndExp = _segCurve.endExp();
            if (n > 0.0) {
                // One factor per sample: after k samples the product is exp(paramCurve * k / n).
                // It starts at one step, not at 1, because the first sample lies at fraction 1/n.
                _segStep = std::exp(_segCurve.paramCurve() / n);
                _segCurrentExp = _segStep;
            } else {
                _segStep = 1.0;
                _segCurrentExp = _segEndExp;
            }
            break;
        case EnvelopeSegmentCurve::Kind::trueExponential: {
            const double a = _segStartLevel;
            const double b = a + _segRange;
            // A constant ratio per sample needs both ends non-zero and of the same sign. From 1 to
            // 0.25 with n = 2 the step is 0.5, giving 0.5 and then 0.25. Otherwise the
            // default-constructed curve takes the segment over.
            if (a != 0.0 && b != 0.0 && (a > 0.0) == (b > 0.0) && n > 0.0) {
                _segStep = std::pow(b / a, 1.0 / n);
                _segCurrentExp = a * _segStep;
                _segEndExp = b;
            } else {
                _segStep = 1.0;
                _segCurrentExp = a;
                _segEndExp = b;
                _segCurve = EnvelopeSegmentCurve();
            }
            break;
        }
        case EnvelopeSegmentCurve::Kind::sine:
        case EnvelopeSegmentCurve::Kind::welch:
            if (n > 0.0) {
                // Sine covers half a turn over the segment and welch a quarter. The phasor starts
                // one step in, at the first sample's angle. With n at 0 it is left alone, since
                // the only sample is then the last one, which doesn't read it.
                const double w = _segCurve.kind() == EnvelopeSegmentCurve::Kind::sine ? std::numbers::pi / n
                                                                                      : std::numbers::pi / (2.0 * n);
                _segOscCos = _segOscCosStep = std::cos(w);
                _segOscSin = _segOscSinStep = std::sin(w);
            }
            break;
        default:
            break;
    }
}

// Callers must deal with _heldAtRelease first, because a hold leaves the index on the release
// segment and a further call would step on past its end.
bool Base::nextLevel(const Inputs& in, double& out) {
    if (_currentSegment >= _packet.segmentCount()) return false;
    if (_currentSegment != _segCachedIndex || in.sampleRate != _segCachedSampleRate)
        prepareSegment(in.sampleRate, in.timeScale);
    const double n = _segSamples;
    // The fraction is capped at 1, so a fractional length rounds up: n = 2.5 gives 0.4, 0.8 and 1,
    // three samples. An n of 0 or NaN goes straight to 1.
    const double f = n > 0.0 ? std::min(1.0, static_cast<double>(_samplePos + 1) / n) : 1.0;
    const bool last = f >= 1.0;
    const double a = _segStartLevel;
    const double r = _segRange;
    double v = 0.0;
    switch (_segCurve.kind()) {
        case EnvelopeSegmentCurve::Kind::parametric:
            v = a + r * (1.0 - (last ? _segEndExp : _segCurrentExp)) / _segDenom;
            if (!last) _segCurrentExp *= _segStep;
            break;
        case EnvelopeSegmentCurve::Kind::trueExponential:
            v = last ? _segEndExp : _segCurrentExp;
            if (!last) _segCurrentExp *= _segStep;
            break;
        case EnvelopeSegmentCurve::Kind::sine:
        case EnvelopeSegmentCurve::Kind::welch: {
            if (_segCurve.kind() == EnvelopeSegmentCurve::Kind::sine) {
                v = a + r * (1.0 - (last ? -1.0 : _segOscCos)) * 0.5;
            } else if (r >= 0.0) {
                // A rising welch follows the sine from 0 to 1 and a falling one follows 1 -
                // cosine, so the two directions bend differently.
                v = a + r * (last ? 1.0 : _segOscSin);
            } else {
                v = a + r * (1.0 - (last ? 0.0 : _segOscCos));
            }
            if (!last) {
                // Turns the phasor by one step with the angle-sum formulas. The new cosine waits
                // in a local because the sine update still needs the old one.
                const double c = _segOscCos * _segOscCosStep - _segOscSin * _segOscSinStep;
                _segOscSin = _segOscSin * _segOscCosStep + _segOscCos * _segOscSinStep;
                _segOscCos = c;
            }
            break;
        }
        default:
            v = _segCurve.value(a, r, f);
            break;
    }
    // A segment's last sample is its end level itself, whatever the rounding
    // of start + (end - start); hold keeps its start.
    if (last && _segCurve.kind() != EnvelopeSegmentCurve::Kind::hold) v = _segEndLevel;
    ++_samplePos;
    if (!(n > 0.0) || static_cast<double>(_samplePos) >= n) {
        // Only this one segment repeats, from its own start level, for as long as the gate is
        // open. Dropping the cache makes the repeat pick up the current time scale.
        if (_packet.loopNode() != -1 && _currentSegment == _packet.loopNode() && in.gate > 0.0) {
            _samplePos = 0;
            _segCachedIndex = -1;
        } else if (_packet.releaseNode() != -1 && _currentSegment == _packet.releaseNode() && in.gate > 0.0) {
            // The index stays on the release segment while holding, and leaveHold() moves it on.
            // The held level is stored unscaled, so level scale and bias still act on it during
            // the hold.
            _heldAtRelease = true;
            _heldRawLevel = _packet.levels()[static_cast<std::size_t>(_packet.releaseNode() + 1)];
        } else {
            ++_currentSegment;
            _samplePos = 0;
        }
    }
    out = in.levelBias + in.levelScale * v;
    return true;
}

// A result of 0 tells the caller to take this sample from nextLevel(), which also does the
// preparation. Leaving out the segment's last sample keeps the exact end level and the loop,
// release and advance decisions in nextLevel() alone.
int Base::curveRun(const Inputs& in, double* out, int count) {
    if (_currentSegment >= _packet.segmentCount() || _currentSegment != _segCachedIndex ||
        in.sampleRate != _segCachedSampleRate || _segCurve.kind() == EnvelopeSegmentCurve::Kind::step ||
        _segCurve.kind() == EnvelopeSegmentCurve::Kind::hold || _segCurve.kind() == EnvelopeSegmentCurve::Kind::squared ||
        _segCurve.kind() == EnvelopeSegmentCurve::Kind::cubed)
        return 0;
    const double n = _segSamples;
    // Samples whose fraction (samplePos + 1 + j) / n stays below 1.
    const double left = std::ceil(n) - static_cast<double>(_samplePos) - 1.0;
    if (!(n > 0.0) || !(left >= 1.0)) return 0;
    // Compared as doubles before the cast, since a very long segment can leave more samples than
    // an int holds.
    const int run = left < static_cast<double>(count) ? static_cast<int>(left) : count;
    const double a = _segStartLevel;
    const double r = _segRange;
    const double scale = in.levelScale;
    const double bias = in.levelBias;
    // The same arithmetic as nextLevel() short of a segment's last sample.
    switch (_segCurve.kind()) {
        case EnvelopeSegmentCurve::Kind::linear: {
            const double first = static_cast<double>(_samplePos + 1);
            for (int j = 0; j < run; ++j) out[j] = bias + scale * (a + r * ((first + static_cast<double>(j)) / n));
            break;
        }
        case EnvelopeSegmentCurve::Kind::parametric:
            for (int j = 0; j < run; ++j) {
                out[j] = bias + scale * (a + r * (1.0 - _segCurrentExp) / _segDenom);
                _segCurrentExp *= _segStep;
            }
            break;
        case EnvelopeSegmentCurve::Kind::trueExponential:
            for (int j = 0; j < run; ++j) {
                out[j] = bias + scale * _segCurrentExp;
                _segCurrentExp *= _segStep;
            }
            break;
        default: {
            const bool sine = _segCurve.kind() == EnvelopeSegmentCurve::Kind::sine;
            // The phasor runs in locals and is stored back after the loop, so that nextLevel() or
            // the next run goes on from the same angle.
            double c = _segOscCos;
            double s = _segOscSin;
            for (int j = 0; j < run; ++j) {
                double v = 0.0;
                if (sine) {
                    v = a + r * (1.0 - c) * 0.5;
                } else if (r >= 0.0) {
                    v = a + r * s;
                } else {
                    v = a + r * (1.0 - c);
                }
                out[j] = bias + scale * v;
                const double rotated = c * _segOscCosStep - s * _segOscSinStep;
                s = s * _segOscCosStep + c * _segOscSinStep;
                c = rotated;
            }
            _segOscCos = c;
            _segOscSin = s;
            break;
        }
    }
    _samplePos += run;
    return run;
}

// If the release segment was the last one, the index now equals the segment count, and the next
// nextLevel() reports that the envelope has run out.
void Base::leaveHold() {
    _heldAtRelease = false;
    if (_packet.releaseNode() != -1) _currentSegment = _packet.releaseNode() + 1;
    _samplePos = 0;
    _segCachedIndex = -1;
}

// The released latch is kept, so after a closed gate the repeated passes run through the loop and
// release nodes without stopping.
void Base::restart() {
    _currentSegment = 0;
    _samplePos = 0;
    _segCachedIndex = -1;
    _heldAtRelease = false;
}

// ---- Audio ---------------------------------------------------------------------

std::shared_ptr<Audio> Audio::make(const Parameters& parameters) {
    auto generator = std::make_shared<Audio>(Passkey(), parameters);
    registerAutoFreeProbe(generator, parameters.doneAction);
    return generator;
}

Audio::Audio(Passkey, const Parameters& parameters) : AudioGenerator(1), Base(parameters) {}

// The first sample of a segment comes from nextLevel() and the rest mostly from curveRun(). For a
// fresh 480-sample segment and a count of 64, sample 0 is stepped singly and the other 63 are
// filled in one run.
BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    drainEnvelopeQueue();
    const Inputs in = readInputs(graph);
    const double final = finalLevel(in);
    double* const out = _result.channel(0);
    for (int i = 0; i < count; ++i) {
        // The inputs are read once per compute, so an ended or held envelope
        // stays so to the end of it: one fill, not a test per sample.
        if (_ended) {
            std::fill(out + i, out + count, final);
            break;
        }
        if (_heldAtRelease) {
            if (in.gate > 0.0) {
                std::fill(out + i, out + count, heldLevel(in));
                break;
            }
            leaveHold();
        }
        if (const int run = curveRun(in, out + i, count - i); run > 0) {
            // One less than the run, because the loop's own increment adds the last step.
            i += run - 1;
            continue;
        }
        if (nextLevel(in, out[i])) continue;
        // The envelope has run out at this sample.
        switch (_doneAction) {
            case DoneAction::loop:
                restart();
                // An envelope without segments runs out again at once; the final level then fills
                // the sample, and _ended stays false.
                if (!nextLevel(in, out[i])) out[i] = final;
                break;
            case DoneAction::freeNode:
                // Pairs with the acquire load in isDone(), which another thread may call.
                _needsFree.store(true, std::memory_order_release);
                [[fallthrough]];
            case DoneAction::nothing:
                // The next pass of the loop sees this and fills the rest of the block with the
                // final level.
                _ended = true;
                out[i] = final;
                break;
        }
    }
    return finish(graph, count);
}

// ---- Control -------------------------------------------------------------------

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto generator = std::make_shared<Control>(Passkey(), parameters);
    registerAutoFreeProbe(generator, parameters.doneAction);
    return generator;
}

Control::Control(Passkey, const Parameters& parameters) : ControlGenerator(1), Base(parameters) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // However many control blocks a render segment holds, one new envelope at most.
    const std::uint64_t serial = graph.engine->segmentSerial();
    // The serial starts with all bits set, so the first segment's serial differs and the queue is
    // looked at. Later blocks in the same segment skip it.
    if (serial != _swapSerial) {
        _swapSerial = serial;
        drainEnvelopeQueue();
    }
    const Inputs in = readInputs(graph);
    double value = 0.0;
    bool valueSet = false;
    if (_heldAtRelease) {
        if (in.gate > 0.0) {
            value = heldLevel(in);
            valueSet = true;
        } else {
            leaveHold();
        }
    }
    // Tested after the hold, which may just have been left in this compute.
    if (!valueSet && (_ended || _packet.segmentCount() == 0)) {
        value = finalLevel(in);
        valueSet = true;
    }
    if (!valueSet) {
        // Seeded with the previous target, so a block in which no step writes a level keeps the
        // value where it was.
        double last = _rampTarget;
        for (int i = 0; i < count && !valueSet; ++i) {
            // The hold can begin in the middle of the block. Gate and scale are fixed for this
            // compute, so the remaining steps couldn't change the value and the loop ends.
            if (_heldAtRelease) {
                value = heldLevel(in);
                valueSet = true;
            } else if (nextLevel(in, last)) {
                continue;
            } else if (_doneAction == DoneAction::loop) {
                restart();  // this sample takes no step
            } else {
                if (_doneAction == DoneAction::freeNode) _needsFree.store(true, std::memory_order_release);
                _ended = true;
                value = finalLevel(in);
                valueSet = true;
            }
        }
        if (!valueSet) value = last;
    }
    // Ramps from the previous block's target, so consecutive blocks join up. Intermediate levels
    // are not output: a peak reached and left within one block doesn't show.
    if (count > 0) fillRamp(_result.channel(0), _rampTarget, value, count);
    _rampTarget = value;
    _previousOutputValue = value;
    return finish(graph, count);
}

}  // namespace brellin::EnvelopeGen
