#pragma once
// Plays a captured amplifier or pedal: the one-layer LSTM of a NeuralAmpModel
// run once per sample on a mono signal, giving the dense layer's output (plus
// the input, for a residual model).
//
//   auto amp = std::make_shared<LSTMAmp::Audio>(LSTMAmp::Parameters{.input = guitar * gain, .model = model});
//
// Per sample x, in 64-bit arithmetic, from the previous sample's hidden state h:
// p[r] = a[r] x + b[r] + sum over j in order of W[r H + j] h[j] for the 4H gate
// rows; then per unit k the gates i = s(p[k]), f = s(p[H + k]),
// g = tanh(p[2H + k]), o = s(p[3H + k]) with s(z) = 1 / (e^-z + 1); the cell
// c[k] = g i + f c[k] (stored as exactly 0 below 1e-30 in magnitude), h[k] =
// tanh(c[k]) o, and y = dense bias + sum over k in order of h[k] v[k].
//
// Four gate rows are computed at a time across r from a transposed copy of
// the hidden weights, each row's sum still running over j in order, and the
// sigmoids and tanhs as whole-array passes (InlineSigmoid.h, InlineTanh.h):
// a capture of 40 units costs a few percent of a core.
//
// The state starts at zero and carries over from block to block for the
// generator's life; a new model or a clean state is a new generator. At the
// end of a block whose state went non-finite (a NaN from upstream) the
// hidden and cell states start again from zero, so one bad sample silences
// one block, not the rest of the generator's life.
#include "BrellinSynth/Generators/Neural/NeuralAmpModel.h"
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <span>
#include <vector>

namespace brellin::LSTMAmp {

struct Parameters {
    /// The signal; always pulled. Samples past a short pull read as 0, and an
    /// input without a channel gives a silent block and leaves the state.
    ValidGeneratorInput input;
    /// Well formed (NeuralAmpModel::problem() none), or the program stops.
    NeuralAmpModel model;
};

class Audio final : public AudioGenerator {
public:
    explicit Audio(const Parameters& parameters);

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

    int hiddenSize() const { return _hiddenSize; }
    bool residual() const { return _residual; }
    /// The state after the last compute; read between computes.
    std::span<const double> hiddenState() const { return _h; }
    std::span<const double> cellState() const { return _c; }

private:
    ValidGeneratorInput _input;
    int _hiddenSize;
    bool _residual;
    std::vector<double> _weightIH;
    /// The hidden weights by blocks of gate rows (32 rows, then 16, 8 and 4
    /// for what is left of the 4H): within a block of N rows starting at row
    /// r0, the weight from unit j to row r0 + i is at j N + i.
    std::vector<double> _weightHHBlocks;
    std::vector<double> _bias;
    std::vector<double> _denseWeight;
    double _denseBias;
    std::vector<double> _h;
    std::vector<double> _c;
    std::vector<double> _pre;
    /// tanh of the cells, one sample's scratch.
    std::vector<double> _cellTanh;
};

}  // namespace brellin::LSTMAmp
