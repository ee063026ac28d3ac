/*
 * Plays a buffer by moving a phase, counted in frames, by the rate input: once per sample at audio
 * rate, once per compute with a ramped output at control rate. Both read at the phase first and
 * advance it after, with PlayHead deciding whether the phase wraps, parks or starts over at an end
 * of the loop. A rising trigger restarts playback, and the audio player splits the block at those
 * samples. Phase and done flag live in Base between computes and are worked on in a local
 * PlayHead.
 */
#include "BrellinSynth/Generators/Buffer/PlayBuffer.h"

#include "BrellinSynth/Generators/Buffer/InterpolatedBufferSample.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace brellin::PlayBuffer {

namespace {

/// A per-sample input: its pulled samples, or one value for the block.
struct PerSample {
    const double* samples = nullptr;
    double value = 0.0;

    // The flag chooses the path: a plain value is fetched once and samples stays null, which at()
    // and the loops below take as the sign of a constant rate or trigger.
    PerSample(const ValidGeneratorInput& input, bool isGenerator, const SynthGraph& graph, int count) {
        if (!isGenerator) {
            value = input.floatValue(graph);
            return;
        }
        // A pull without channels reads as 0 throughout.
        const InputSamples read = input.read(graph, count, true);
        samples = read.pulledChannel(0);
        if (samples == nullptr) samples = zeroSamples();
    }
    double at(int i) const { return samples != nullptr ? samples[i] : value; }
    /// A pulled block that holds one value throughout reads as that value:
    /// a rate that only changes now and then (a looper's direction) takes the
    /// loop of a constant rate in the blocks it does not change in.
    void holdIfConstant(int count) {
        if (samples == nullptr || count < 1) return;
        const double first = samples[0];
        bool constant = true;
        for (int i = 1; i < count; ++i) constant &= samples[i] == first;
        if (!constant) return;
        value = first;
        samples = nullptr;
    }
};

// Carries the interpolation as a type, so a generic lambda can recover it with decltype and the
// sample loops compile without a switch inside.
template <TableInterpolation I>
using InterpolationTag = std::integral_constant<TableInterpolation, I>;

}  // namespace

// ---- Base ----------------------------------------------------------------------

Base::Base(const Parameters& parameters, int requiredChannels)
    : _rate(parameters.rate.resolved()),
      _rateIsGenerator(_rate.isGenerator()),
      _trigger(parameters.trigger.resolved()),
      _triggerIsGenerator(_trigger.isGenerator()),
      _slot(parameters.buffer),
      _doneAction(parameters.doneAction),
      _loop(parameters.loop),
      _interpolation(parameters.interpolation),
      _channelCount(parameters.buffer ? parameters.buffer->channelCount() : 0),
      _phase(parameters.startPosition),
      _mulAdd(parameters.mul, parameters.add) {
    platform::precondition(parameters.buffer != nullptr, "PlayBuffer needs a buffer");
    // 0 stands for any channel count; Control passes 1 and afterwards reads with a fixed stride of
    // one channel.
    platform::precondition(requiredChannels == 0 || _channelCount == requiredChannels,
                           "PlayBuffer.Control needs a mono buffer");
    // Written so that a NaN start fails.
    platform::precondition(parameters.startPosition >= 0.0 &&
                               parameters.startPosition < static_cast<double>(parameters.buffer->count()),
                           "PlayBuffer: the start position lies outside the buffer");
}

bool Base::swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    platform::precondition(buffer == nullptr || buffer->channelCount() == _channelCount,
                           "PlayBuffer.swapBuffer: the buffer's channel count differs from the player's");
    return _slot.swap(buffer, engine);
}

namespace {

/// The end rules, on a phase kept in a local for the sample loop (the output
/// buffers could alias a member).
struct PlayHead {
    double phase;
    bool done;

    // Moves the phase after a sample was read and applies the end rules. With a length of 8, 7.5
    // plus a rate of 1 is 8.5: a looping player goes on at 0.5, a one-shot one goes to end(). A
    // NaN phase matches neither test and stays for the caller to catch.
    void advance(double rate, double length, bool loop, DoneAction doneAction, std::atomic<bool>& needsFree) {
        phase += rate;
        if (phase >= length) {
            if (loop) {
                phase = std::fmod(phase, length);
                return;
            }
            end(length - 1.0, 0.0, doneAction, needsFree);
        } else if (phase < 0.0) {
            if (loop) {
                phase = std::fmod(phase, length);
                // fmod keeps the sign of a negative phase: -9 in a length of 8 gives -1, then 7. A
                // tiny negative value can round up to length itself, which bufferTaps wraps to
                // frame 0.
                if (phase < 0.0) phase += length;
                return;
            }
            end(0.0, length - 1.0, doneAction, needsFree);
        }
    }

    /// A one-shot playback left the loop: park at `parked`, or go on from
    /// `loopedTo` with DoneAction::loop.
    void end(double parked, double loopedTo, DoneAction doneAction, std::atomic<bool>& needsFree) {
        // Marks the end first, and only DoneAction::loop takes it back. That action starts exactly
        // at the opposite end, dropping any overshoot: 8.5 in a length of 8 goes on at 0, not 0.5.
        // Playing backwards, it goes on at length - 1.
        done = true;
        phase = parked;
        switch (doneAction) {
            case DoneAction::nothing: break;
            case DoneAction::freeNode: needsFree.store(true, std::memory_order_release); break;
            case DoneAction::loop:
                done = false;
                phase = loopedTo;
                break;
        }
    }
};

}  // namespace

// ---- Audio ---------------------------------------------------------------------

std::shared_ptr<Audio> Audio::make(const Parameters& parameters) {
    auto player = std::make_shared<Audio>(Passkey{}, parameters);
    registerAutoFreeProbe(player, parameters.doneAction);
    return player;
}

Audio::Audio(Passkey, const Parameters& parameters)
    : AudioGenerator(parameters.buffer ? parameters.buffer->channelCount() : 1), Base(parameters, 0) {}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    // Rate and trigger are pulled before the buffer is tested, so their generators keep running
    // while the player is silent for lack of one.
    PerSample rate(_rate, _rateIsGenerator, graph, count);
    rate.holdIfConstant(count);
    const PerSample trigger(_trigger, _triggerIsGenerator, graph, count);
    _slot.acquire(graph);
    const BrellinBuffer* buffer = _slot.currentBuffer();
    if (buffer == nullptr || !buffer->isValid()) {
        // Phase and done flag stay as they were, so playback goes on from the same phase once
        // there is a buffer again.
        for (int c = 0; c < _channelCount; ++c) std::fill_n(_result.channel(c), count, 0.0);
        return finish(graph, count);
    }

    const std::int64_t loopLength = buffer->loopLength();
    const double length = static_cast<double>(loopLength);
    const double* samples = buffer->data();
    const int channels = _channelCount;
    const bool loop = _loop;
    const DoneAction doneAction = _doneAction;
    double* const* out = _result.view().channels;
    PlayHead head{_phase, _isDone};

    const auto silence = [&](int i) {
        for (int c = 0; c < channels; ++c) out[c][i] = 0.0;
    };
    // A mono loop at a finite rate cannot end and its phase stays finite
    // (the bound keeps phase + rate from overflowing): the loop every looper
    // plays runs without the end rules' and the silence's tests. It hands back
    // the sample where a rate outside the bound stops it.
    const auto playMonoLoop = [&](auto tag, int from, int to) {
        constexpr TableInterpolation interpolation = decltype(tag)::value;
        constexpr double rateBound = 1e15;
        double phase = head.phase;
        double* o = out[0];
        const auto playOne = [&](int i, double step) {
            o[i] = bufferValueAt<interpolation>(samples, 1, 0, bufferTaps(phase, loopLength, true));
            phase += step;
            if (phase >= length) {
                phase = std::fmod(phase, length);
            } else if (phase < 0.0) {
                phase = std::fmod(phase, length);
                if (phase < 0.0) phase += length;
            }
        };
        // The phase must lie inside the loop as well as be whole, since it becomes a raw index
        // here without bufferTaps to wrap it.
        if (rate.samples == nullptr && (rate.value == 1.0 || rate.value == -1.0) && phase >= 0.0 &&
            phase < length && phase == std::floor(phase)) {
            // One frame a sample from a whole frame, as a looper plays: every
            // read falls on a whole frame, which each interpolation reads as
            // the frame itself, so the frames are copied out.
            auto p = static_cast<std::int64_t>(phase);
            if (rate.value > 0.0) {
                for (int i = from; i < to;) {
                    // Each run stops at the loop's end or the span's: from frame 6 of 8, five
                    // samples are copied as 2, then 3 from frame 0.
                    const auto run = static_cast<int>(std::min<std::int64_t>(to - i, loopLength - p));
                    std::copy_n(samples + p, run, o + i);
                    i += run;
                    p += run;
                    if (p >= loopLength) p = 0;
                }
            } else {
                for (int i = from; i < to; ++i) {
                    o[i] = samples[p];
                    p = p == 0 ? loopLength - 1 : p - 1;
                }
            }
            head.phase = static_cast<double>(p);
            return to;
        }
        int i = from;
        if (rate.samples == nullptr) {
            // One rate for the block: tested once.
            if (std::abs(rate.value) < rateBound)
                for (; i < to; ++i) playOne(i, rate.value);
        } else {
            for (; i < to; ++i) {
                const double step = rate.samples[i];
                // Negated so that a NaN step stops here too. The general loop in play then
                // finishes the span, this sample included.
                if (!(std::abs(step) < rateBound)) break;
                playOne(i, step);
            }
        }
        head.phase = phase;
        return i;
    };
    const auto play = [&](auto tag, int from, int to) {
        constexpr TableInterpolation interpolation = decltype(tag)::value;
        // Moves the start past what the fast loop played; the loop below finds nothing left unless
        // a rate outside the bound stopped it.
        if (loop && channels == 1 && !head.done && std::isfinite(head.phase)) from = playMonoLoop(tag, from, to);
        for (int i = from; i < to; ++i) {
            if (head.done) {
                silence(i);
                continue;
            }
            // A phase that is not finite costs one silent sample, then playback goes on from frame
            // 0.
            if (!std::isfinite(head.phase)) {
                silence(i);
                head.phase = 0.0;
                continue;
            }
            const BufferTaps taps = bufferTaps(head.phase, loopLength, loop);
            if (channels == 1)
                out[0][i] = bufferValueAt<interpolation>(samples, 1, 0, taps);
            else
                for (int c = 0; c < channels; ++c) out[c][i] = bufferValueAt<interpolation>(samples, channels, c, taps);
            // The read comes before the step, so the start phase itself is heard and the rate at
            // sample i decides where sample i + 1 reads.
            head.advance(rate.at(i), length, loop, doneAction, _needsFree);
        }
    };
    const auto playSpan = [&](int from, int to) {
        switch (_interpolation) {
            case TableInterpolation::none: play(InterpolationTag<TableInterpolation::none>{}, from, to); return;
            case TableInterpolation::linear: play(InterpolationTag<TableInterpolation::linear>{}, from, to); return;
            case TableInterpolation::cubic: play(InterpolationTag<TableInterpolation::cubic>{}, from, to); return;
        }
    };

    // The first rising trigger at or after `from`; a constant trigger can rise
    // only at the first sample.
    const auto edgeFrom = [&](int from) {
        // At the block's first sample the comparison needs the last trigger value of the compute
        // before; later it uses the sample just ahead of `from`.
        if (trigger.samples != nullptr)
            return triggers::nextRisingEdge(trigger.samples, from, count,
                                            from == 0 ? _triggerEdges.previous() : trigger.samples[from - 1]);
        return from == 0 && triggers::isRisingEdge(trigger.value, _triggerEdges.previous()) ? 0 : count;
    };
    int from = 0;
    int edge = edgeFrom(0);
    // A rise at sample 10 of 64 plays 0 to 9, resets the head, then plays 10 to 63. A rise at
    // sample 0 makes the first span empty.
    while (true) {
        playSpan(from, edge);
        if (edge >= count) break;
        // The restart is played at the trigger's own sample.
        head.phase = 0.0;
        head.done = false;
        from = edge;
        edge = edgeFrom(edge + 1);
    }
    _triggerEdges.setPrevious(trigger.at(count - 1));
    _phase = head.phase;
    _isDone = head.done;
    // Silence after the end passes through the mul/add stage here, so an add input still shows in
    // the output.
    return finish(graph, count, _mulAdd);
}

// ---- Control -------------------------------------------------------------------

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto player = std::make_shared<Control>(Passkey{}, parameters);
    registerAutoFreeProbe(player, parameters.doneAction);
    return player;
}

Control::Control(Passkey, const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters, 1) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count == 0) return finish(graph, count);
    const double rate = lastGeneratorSampleOrFloat(_rate, _rateIsGenerator, graph, count);
    const double trigger = lastGeneratorSampleOrFloat(_trigger, _triggerIsGenerator, graph, count);
    // Tested before the read, so a restart already counts for this compute's value.
    if (_triggerEdges.rises(trigger)) restart();
    _slot.acquire(graph);

    const BrellinBuffer* buffer = _slot.currentBuffer();
    double value = 0.0;
    // A finished playback, no usable buffer or a phase that is not finite all leave value at 0,
    // and the output ramps down to it instead of dropping at once.
    if (buffer != nullptr && buffer->isValid() && !_isDone) {
        if (std::isfinite(_phase)) {
            const std::int64_t loopLength = buffer->loopLength();
            value = bufferValueAt(buffer->data(), 1, 0, bufferTaps(_phase, loopLength, _loop), _interpolation);
            // The phase moves by one rate step per compute, not per sample.
            PlayHead head{_phase, _isDone};
            head.advance(rate, static_cast<double>(loopLength), _loop, _doneAction, _needsFree);
            _phase = head.phase;
            _isDone = head.done;
        } else {
            _phase = 0.0;
        }
    }
    double* out = _result.channel(0);
    fillRamp(out, _rampTarget, value, count);
    // The next ramp starts from the value before mul and add; _previousOutputValue is read after
    // finish was given that stage.
    _rampTarget = value;
    const BlockResult result = finish(graph, count, _mulAdd);
    _previousOutputValue = out[count - 1];
    return result;
}

}  // namespace brellin::PlayBuffer
