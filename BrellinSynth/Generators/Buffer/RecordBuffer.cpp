/*
 * Records input into a shared sample buffer, one frame per sample or one per compute. Each compute
 * takes a pending reset and the newest posted buffer first, pulls its level and input nodes,
 * writes frames while moving the write position by one set of end rules, then publishes that
 * position for other threads. The per-sample recorder cuts its block at trigger rises and picks a
 * write form once per block; the per-compute one works from last samples alone. The working
 * position and done flag belong to the render side, and other threads see only the atomics.
 */
#include "BrellinSynth/Generators/Buffer/RecordBuffer.h"

#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "Platform/Precondition.h"

#include <algorithm>

namespace brellin::RecordBuffer {

// ---- Base ----------------------------------------------------------------------

Base::Base(const Parameters& parameters, bool monoOnly)
    : _run(std::make_shared<ParameterNode>(1.0)),
      _recLevel(std::make_shared<ParameterNode>(1.0)),
      _preLevel(std::make_shared<ParameterNode>(0.0)),
      _slot(parameters.buffer),
      _frameCount(parameters.buffer ? parameters.buffer->count() : 0),
      _doneAction(parameters.doneAction),
      _loop(parameters.loop),
      _channelCount(parameters.buffer ? parameters.buffer->channelCount() : 0),
      _input(parameters.input.resolved()),
      _inputIsGenerator(_input.isGenerator()) {
    // The initialisers above test for a null buffer themselves, so a missing one reaches this
    // check instead of being dereferenced on the way.
    platform::precondition(parameters.buffer != nullptr, "RecordBuffer needs a buffer");
    if (monoOnly) {
        platform::precondition(_channelCount == 1, "RecordBuffer.Control needs a mono buffer");
    } else if (_inputIsGenerator) {
        platform::precondition(_input.generator()->outputChannelCount() == _channelCount,
                               "RecordBuffer: the input's channel count differs from the buffer's");
    } else {
        // A constant is written to frame[0] alone, so further channels would never be recorded.
        platform::precondition(_channelCount == 1, "RecordBuffer: a constant input needs a mono buffer");
    }
    if (parameters.restartTrigger) {
        _restartTrigger = parameters.restartTrigger->resolved();
        _restartIsGenerator = _restartTrigger->isGenerator();
    }
}

bool Base::swapBuffer(const std::shared_ptr<BrellinBuffer>& buffer, GraphEngine& engine) {
    // The write position carries over a swap, so equal frame counts keep it inside the new buffer:
    // position 900 of 1000 is still a frame there. Equal channel counts keep the frame stride and
    // the input's channels matching.
    platform::precondition(
        buffer == nullptr || (buffer->channelCount() == _channelCount && buffer->count() == _frameCount),
        "RecordBuffer.swapBuffer: the buffer's frame or channel count differs from the recorder's");
    return _slot.swap(buffer, engine);
}

void Base::beginCompute(const SynthGraph& graph) {
    // The control side only ever sets the flag, so a request seen here is
    // still there for the exchange. Frame 0 is published first: whoever sees
    // the request taken sees the restart's position, not the last take's.
    bool requested = _resetRequested.load(std::memory_order_acquire);
    if (requested) _writePosSnapshot.store(0, std::memory_order_release);
    // Several reset() calls before this exchange collapse into one restart; one arriving after it
    // stays pending for the next compute.
    if (requested && _resetRequested.compare_exchange_strong(requested, false, std::memory_order_acq_rel)) {
        _writePos = 0;
        _isDone = false;
        _needsFree.store(false, std::memory_order_release);
    }
    _slot.acquire(graph);
}

// With a loop length of 4, position 2 moves to 3. From 3 a looping recorder goes to 0, while a
// one-shot stays at 3 and is done. Testing position + 1 also covers a loop length shortened below
// the position: the next advance wraps, or pulls back to the new last frame.
bool Base::advance(std::int64_t& position, bool& done, std::int64_t loopLength) {
    if (position + 1 < loopLength) {
        ++position;
        return true;
    }
    if (_loop) {
        position = 0;
        return true;
    }
    done = true;
    position = loopLength - 1;
    switch (_doneAction) {
        case DoneAction::nothing: break;
        case DoneAction::freeNode: _needsFree.store(true, std::memory_order_release); break;
        // Unlike the _loop flag, this rewinds but still returns false, so the audio recorder
        // writes nothing more in this block unless a trigger restarts it, and goes on from frame 0
        // in the next.
        case DoneAction::loop:
            done = false;
            position = 0;
            break;
    }
    return false;
}

const double* Base::nodeSamples(ParameterNode& node, const SynthGraph& graph, int count) {
    const BlockResult pulled = node.calculatedSamples(graph, count);
    // Zeros for an empty pull mean that a run node without samples records nothing.
    return pulled.empty() ? zeroSamples() : pulled.channel(0);
}

// ---- Audio ---------------------------------------------------------------------

std::shared_ptr<Audio> Audio::make(const Parameters& parameters) {
    // Registration takes the shared pointer, so it has to follow construction and cannot sit in
    // the constructor.
    auto recorder = std::make_shared<Audio>(Passkey{}, parameters);
    registerAutoFreeProbe(recorder, parameters.doneAction);
    registerRootGenerator(recorder);
    return recorder;
}

// AudioGenerator is constructed before Base, so _channelCount is not set yet and the count comes
// from the parameters. The fallback of 1 only lets a null buffer get as far as Base's
// precondition.
Audio::Audio(Passkey, const Parameters& parameters)
    : AudioGenerator(parameters.buffer ? parameters.buffer->channelCount() : 1), Base(parameters, false) {}

namespace {

/// How a block writes a recorded frame, decided once from its first and last
/// parameter samples.
enum class Form { keep, copy, scaled, mixed };

}  // namespace

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    // An empty block leaves before beginCompute, so a pending reset or posted buffer waits for the
    // next real one, and the [count - 1] reads below stay in range.
    if (count < 1) return finish(graph, count);
    beginCompute(graph);
    const double* run = nodeSamples(*_run, graph, count);
    const double* rec = nodeSamples(*_recLevel, graph, count);
    const double* pre = nodeSamples(*_preLevel, graph, count);
    const InputSamples input = _input.read(graph, count, _inputIsGenerator);
    const int channels = _channelCount;
    const double* in[BrellinBuffer::maxChannelCount] = {};
    for (int c = 0; c < channels; ++c) {
        in[c] = input.isScalar ? nullptr : input.pulledChannel(c);
        // A channel the pull did not deliver is recorded as silence, so the loops below need no
        // null test.
        if (!input.isScalar && in[c] == nullptr) in[c] = zeroSamples();
    }

    // The restart trigger's rises, found one after the other.
    const double* restart = nullptr;
    double restartValue = 0.0;
    if (_restartTrigger) {
        if (_restartIsGenerator) {
            restart = triggers::pulledOrSilence(*_restartTrigger, graph, count);
        } else {
            restartValue = _restartTrigger->floatValue(graph);
        }
    }
    // Gives the first restart at or after `from`, or count for none. Sample 0 is compared with the
    // last block's final value, later ones with the sample before. A constant trigger can rise
    // only at sample 0.
    const auto restartFrom = [&](int from) {
        if (!_restartTrigger) return count;
        if (restart != nullptr)
            return triggers::nextRisingEdge(restart, from, count,
                                            from == 0 ? _restartEdges.previous() : restart[from - 1]);
        return from == 0 && triggers::isRisingEdge(restartValue, _restartEdges.previous()) ? 0 : count;
    };

    BrellinBuffer* buffer = _slot.currentBuffer();
    const bool valid = buffer != nullptr && buffer->isValid();
    double* data = valid ? buffer->recordingData() : nullptr;
    // The 1 is a placeholder: without a valid buffer no frame is written and the position never
    // advances.
    const std::int64_t loopLength = valid ? buffer->loopLength() : 1;

    // A run ramping from 0 to 1 fails this at its first sample, so each sample is then tested by
    // itself.
    const bool runAll = run[0] > 0.0 && run[count - 1] > 0.0;
    const bool preZero = pre[0] == 0.0 && pre[count - 1] == 0.0;
    const bool recOne = rec[0] == 1.0 && rec[count - 1] == 1.0;
    // The short forms leave out what the levels make no difference to; a
    // mono recorder takes them only in a block it records whole.
    Form form = Form::mixed;
    // Copy and scaled never read the old frame, so a NaN already in the buffer is overwritten,
    // where mixed would keep it as 0 times NaN. A constant input has no channel arrays and stays
    // with mixed or keep.
    if (_inputIsGenerator && preZero && (channels > 1 || runAll)) form = recOne ? Form::copy : Form::scaled;
    // A frame kept whole that takes nothing in is left as it is: a looper's
    // closed overdub gate, where a NaN or infinite input sample times 0 would
    // otherwise end up in the loop.
    if (pre[0] == 1.0 && pre[count - 1] == 1.0 && rec[0] == 0.0 && rec[count - 1] == 0.0) form = Form::keep;

    std::int64_t position = _writePos;
    bool done = _isDone;
    bool stopped = false;
    // Sample by sample, by every rule.
    const auto recordEach = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            if (!valid || done || stopped) return;
            // Written as a negated test so that a NaN run counts as not recording.
            if (!runAll && !(run[n] > 0.0)) continue;
            // Frames are interleaved: in stereo, position 5 is data[10] and data[11].
            double* frame = data + position * channels;
            switch (form) {
                case Form::keep: break;
                case Form::copy:
                    for (int c = 0; c < channels; ++c) frame[c] = in[c][n];
                    break;
                case Form::scaled:
                    for (int c = 0; c < channels; ++c) frame[c] = in[c][n] * rec[n];
                    break;
                case Form::mixed:
                    if (input.isScalar)
                        frame[0] = pre[n] * frame[0] + input.scalar * rec[n];
                    else
                        for (int c = 0; c < channels; ++c) frame[c] = pre[n] * frame[c] + in[c][n] * rec[n];
                    break;
            }
            // `stopped` is separate from `done` because DoneAction::loop ends the block's
            // recording without being done.
            stopped = !advance(position, done, loopLength);
        }
    };
    // A looping mono recorder recording every sample cannot stop: the span
    // runs without the tests, its form chosen once.
    const auto recordLoop = [&](int from, int to, auto write) {
        std::int64_t p = position;
        for (int n = from; n < to; ++n) {
            write(data[p], n);
            // Must wrap exactly as advance() does, since a block may use either path.
            if (++p >= loopLength) p = 0;
        }
        position = p;
    };
    const double* x = in[0];
    const auto recordSpan = [&](int from, int to) {
        if (!(valid && !done && !stopped && runAll && _loop && channels == 1 && !input.isScalar)) {
            recordEach(from, to);
            return;
        }
        switch (form) {
            // Nothing is written, but the position still moves, so the recorder stays in step with
            // the loop.
            case Form::keep: recordLoop(from, to, [](double&, int) {}); return;
            case Form::copy: recordLoop(from, to, [x](double& frame, int n) { frame = x[n]; }); return;
            case Form::scaled: recordLoop(from, to, [x, rec](double& frame, int n) { frame = x[n] * rec[n]; }); return;
            case Form::mixed:
                recordLoop(from, to, [x, rec, pre](double& frame, int n) { frame = pre[n] * frame + x[n] * rec[n]; });
                return;
        }
    };
    // With 64 samples and rises at 10 and 40, the spans are 0 to 9, 10 to 39 and 40 to 63, the
    // last two starting at frame 0. A rise at sample 0 makes the first span empty.
    int from = 0;
    int edge = restartFrom(0);
    while (true) {
        recordSpan(from, edge);
        if (edge >= count) break;
        // The restart is recorded at the trigger's own sample.
        position = 0;
        done = false;
        stopped = false;
        _needsFree.store(false, std::memory_order_release);
        from = edge;
        edge = restartFrom(edge + 1);
    }
    // Keeps a trigger that stays high across the block boundary from restarting again at the next
    // block's first sample.
    if (_restartTrigger) _restartEdges.setPrevious(restart != nullptr ? restart[count - 1] : restartValue);
    _writePos = position;
    _isDone = done;

    for (int c = 0; c < channels; ++c) {
        if (input.isScalar)
            std::fill_n(_result.channel(c), count, input.scalar);
        else
            std::copy_n(in[c], count, _result.channel(c));
    }
    _writePosSnapshot.store(_writePos, std::memory_order_release);
    return finish(graph, count);
}

// ---- Control -------------------------------------------------------------------

std::shared_ptr<Control> Control::make(const Parameters& parameters) {
    auto recorder = std::make_shared<Control>(Passkey{}, parameters);
    registerAutoFreeProbe(recorder, parameters.doneAction);
    registerRootGenerator(recorder);
    return recorder;
}

Control::Control(Passkey, const Parameters& parameters) : BlockRateControlGenerator(1), Base(parameters, true) {}

BlockResult Control::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    beginCompute(graph);
    const double run = nodeSamples(*_run, graph, count)[count - 1];
    const double rec = nodeSamples(*_recLevel, graph, count)[count - 1];
    const double pre = nodeSamples(*_preLevel, graph, count)[count - 1];
    double input = 0.0;
    if (_inputIsGenerator) {
        const InputSamples read = _input.readAllowingShortPull(graph, count, true);
        double last = 0.0;
        // Without a last sample to read, the input counts as 0.
        if (read.lastSample(0, last)) input = last;
    } else {
        input = _input.floatValue(graph);
    }
    if (_restartTrigger) {
        const double trigger = lastGeneratorSampleOrFloat(*_restartTrigger, _restartIsGenerator, graph, count);
        // The restart comes before the write below, so this compute's frame already lands at frame
        // 0.
        if (_restartEdges.rises(trigger)) {
            _writePos = 0;
            _isDone = false;
            _needsFree.store(false, std::memory_order_release);
        }
    }

    BrellinBuffer* buffer = _slot.currentBuffer();
    // While stopped, done or without a valid buffer, the position holds, yet the input still
    // passes through below.
    if (buffer != nullptr && buffer->isValid() && !_isDone && run > 0.0) {
        double& frame = buffer->recordingData()[_writePos];
        frame = pre * frame + rec * input;
        // The result can be ignored, as there is no rest of the block to stop; _isDone carries the
        // end to the next compute.
        advance(_writePos, _isDone, buffer->loopLength());
    }
    fillScalarRampedResult(_result.view(), _previousOutputValue, input, count);
    _writePosSnapshot.store(_writePos, std::memory_order_release);
    return finish(graph, count);
}

}  // namespace brellin::RecordBuffer
