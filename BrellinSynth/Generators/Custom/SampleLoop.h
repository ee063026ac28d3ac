#pragma once
// A generator whose per-sample loop is a function supplied by its creator,
// with private state that persists from compute to compute: custom signal
// processing written inline where a synthesizer is built, without a class of
// its own.
//
//   auto gain = makeSampleLoop<int>(
//       {.inputs = {source}}, [](int) { return 0; },
//       [](int& state, const SampleLoopInputs& in, int channels, double* const* out, int count,
//          const SynthGraph&) {
//           for (int c = 0; c < channels; ++c)
//               for (int k = 0; k < count; ++k) out[c][k] = 0.5 * in[0][c][k];
//       });
//
// Each compute hands the function its inputs expanded to the common channel
// count (a mono input spread to every channel, a pull short of the count
// zero-filled, a constant filled once), a zeroed output, the count and the
// graph; mul/add follow. A channel pulled whole is read in place, not copied. The function type is a template parameter, so the
// call can inline and a compute never allocates; everything outside the call
// lives in the non-template base.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace brellin {

struct SampleLoopParameters {
    /// In the creator's order; each has 1 channel or the common count.
    std::vector<ValidGeneratorInput> inputs{};
    /// The common channel count; by default the most channels of any input
    /// (1 without inputs).
    std::optional<std::int64_t> channelCount{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// The expanded inputs of one compute: inputs[i][c][k] is sample k of
/// channel c of input i.
class SampleLoopInputs {
public:
    int size() const { return static_cast<int>(_tables.size()); }
    const double* const* operator[](int input) const { return _tables[static_cast<std::size_t>(input)]; }

private:
    friend class SampleLoopBase;
    std::vector<const double* const*> _tables;
};

class SampleLoopBase : public AudioGenerator {
public:
    int channels() const { return _channels; }
    int outputChannelCount() const override { return _channels; }

protected:
    /// An input of neither 1 nor the common channel count, or no channel,
    /// stops the program with the input's index and channel count.
    explicit SampleLoopBase(SampleLoopParameters parameters);
    ~SampleLoopBase() override;

    /// Refreshes the expanded inputs and zeros the output for `count` samples.
    void prepare(const SynthGraph& graph, int count);
    /// Applies mul/add.
    BlockResult finishLoop(const SynthGraph& graph, int count) { return finish(graph, count, _mulAdd); }
    const SampleLoopInputs& inputs() const { return _inputTables; }
    double* const* output() const { return _result.view().channels; }

private:
    static int commonChannelCount(const SampleLoopParameters& parameters);

    int _channels;
    std::vector<ValidGeneratorInput> _inputs;
    std::vector<bool> _inputIsGenerator;
    std::vector<int> _inputChannels;
    // Each input's own blocks, for the channels a pull cannot lend whole.
    std::vector<ResultBuffer> _expanded;
    // Per input, per channel: a pulled channel read in place, or the own block.
    std::vector<const double*> _channelPointers;
    SampleLoopInputs _inputTables;
    MulAddSpec _mulAdd;
};

/// `Body` is called as body(state, inputs, channels, out, count, graph).
template <class State, class Body>
class SampleLoop final : public SampleLoopBase {
public:
    /// `initialState(channels)` makes the state, on the constructing thread.
    template <class InitialState>
    SampleLoop(SampleLoopParameters parameters, InitialState&& initialState, Body body)
        : SampleLoopBase(std::move(parameters)), _state(initialState(channels())), _body(std::move(body)) {}

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        prepare(graph, count);
        _body(_state, inputs(), channels(), output(), count, graph);
        return finishLoop(graph, count);
    }

    const State& state() const { return _state; }

private:
    State _state;
    Body _body;
};

template <class State, class InitialState, class Body>
std::shared_ptr<SampleLoop<State, Body>> makeSampleLoop(SampleLoopParameters parameters, InitialState&& initialState,
                                                        Body body) {
    return std::make_shared<SampleLoop<State, Body>>(std::move(parameters), std::forward<InitialState>(initialState),
                                                     std::move(body));
}

}  // namespace brellin
