#include "BrellinSynth/Generators/Neural/LSTMAmp.h"

#include "BrellinSynth/Generators/Math/InlineTanh.h"
#include "BrellinSynth/Generators/Neural/InlineSigmoid.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

// The helpers below are always inlined into the target clones, so the
// registers a vector argument would travel in never matter.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace brellin::LSTMAmp {

namespace {

constexpr int lanes = sizeof(DoubleLanes) / sizeof(double);
constexpr double cellFlush = 1e-30;

/// Gate rows in the block of the hidden weights that starts `remaining` rows
/// before the end (always a multiple of four): 32 where they are left, so
/// that eight vectors of sums stay in registers, enough apart for the adds
/// of one unit not to wait on one another, while the block's weights stream
/// past once per sample; then 16, 8 and 4 for what is left.
int blockRows(int remaining) {
    if (remaining >= 32) return 32;
    if (remaining >= 16) return 16;
    if (remaining >= 8) return 8;
    return 4;
}

[[gnu::always_inline]] inline DoubleLanes load(const double* p) {
    DoubleLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store(double* p, const DoubleLanes& v) { std::memcpy(p, &v, sizeof v); }

/// What one sample's step reads and writes, sized at construction.
struct Network {
    int hidden;
    bool residual;
    const double* weightIH;
    const double* weightHHBlocks;
    const double* bias;
    const double* denseWeight;
    double denseBias;
    double* h;
    double* c;
    double* pre;
    double* cellTanh;
};

/// Rows r0 ... r0 + N - 1 of the pre-activations: a x + b, then the hidden
/// weights' products added unit by unit in order, as a plain loop per row adds them.
template <int N>
[[gnu::always_inline]] inline void gateRows(const Network& net, int r0, const double* block, double x) {
    constexpr int vectors = N / lanes;
    DoubleLanes sums[vectors];
    for (int v = 0; v < vectors; ++v)
        sums[v] = load(net.weightIH + r0 + v * lanes) * x + load(net.bias + r0 + v * lanes);
    for (int j = 0; j < net.hidden; ++j) {
        const DoubleLanes hj = DoubleLanes{} + net.h[j];
        const double* w = block + j * N;
        for (int v = 0; v < vectors; ++v) sums[v] += load(w + v * lanes) * hj;
    }
    for (int v = 0; v < vectors; ++v) store(net.pre + r0 + v * lanes, sums[v]);
}

/// The gate curves, each as four lanes at a time and one value at a time.
struct Sigmoid {
    [[gnu::always_inline]] static void four(DoubleLanes& v) { inlineSigmoidLanes(v); }
    static double one(double x) { return inlineSigmoid(x); }
};
struct Tanh {
    [[gnu::always_inline]] static void four(DoubleLanes& v) { inlineTanhLanes(v); }
    static double one(double x) { return inlineTanh(x); }
};

/// `Curve` over `count` values in place: four at a time, the rest one by one,
/// with the same bits either way.
template <class Curve>
[[gnu::always_inline]] inline void applyInPlace(double* values, int count) {
    int i = 0;
    for (; i + lanes <= count; i += lanes) {
        DoubleLanes v = load(values + i);
        Curve::four(v);
        store(values + i, v);
    }
    for (; i < count; ++i) values[i] = Curve::one(values[i]);
}

/// c = g i + f c, a cell below the flush stored as exactly 0.
[[gnu::always_inline]] inline void updateCells(const Network& net) {
    const int hidden = net.hidden;
    const double* in = net.pre;
    const double* forget = net.pre + hidden;
    const double* candidate = net.pre + 2 * hidden;
    int k = 0;
    for (; k + lanes <= hidden; k += lanes) {
        const DoubleLanes c = load(candidate + k) * load(in + k) + load(forget + k) * load(net.c + k);
        const DoubleLanes magnitude = c < DoubleLanes{} ? -c : c;
        const DoubleLanes flush = DoubleLanes{} + cellFlush;
        store(net.c + k, magnitude < flush ? DoubleLanes{} : c);
    }
    for (; k < hidden; ++k) {
        const double c = candidate[k] * in[k] + forget[k] * net.c[k];
        net.c[k] = std::fabs(c) < cellFlush ? 0.0 : c;
    }
}

/// One sample of the network: the new state, and the output.
[[gnu::always_inline]] inline double step(const Network& net, double x) {
    const int hidden = net.hidden;
    const int rows = 4 * hidden;
    const double* block = net.weightHHBlocks;
    for (int r0 = 0; r0 < rows;) {
        const int n = blockRows(rows - r0);
        switch (n) {
            case 32: gateRows<32>(net, r0, block, x); break;
            case 16: gateRows<16>(net, r0, block, x); break;
            case 8: gateRows<8>(net, r0, block, x); break;
            default: gateRows<4>(net, r0, block, x); break;
        }
        block += n * hidden;
        r0 += n;
    }

    // Input and forget gates lie side by side.
    applyInPlace<Sigmoid>(net.pre, 2 * hidden);
    applyInPlace<Tanh>(net.pre + 2 * hidden, hidden);
    applyInPlace<Sigmoid>(net.pre + 3 * hidden, hidden);
    updateCells(net);
    std::copy_n(net.c, hidden, net.cellTanh);
    applyInPlace<Tanh>(net.cellTanh, hidden);

    const double* out = net.pre + 3 * hidden;
    double y = net.denseBias;
    for (int k = 0; k < hidden; ++k) {
        const double h = net.cellTanh[k] * out[k];
        net.h[k] = h;
        y += h * net.denseWeight[k];
    }
    if (net.residual) y += x;
    return y;
}

/// The samples of one compute; past `held` the input reads as 0. A version
/// for processors with 256-bit vectors where there is one; the default build
/// stays portable. Neither contracts a product and a sum into one rounding,
/// so both give the same bits.
__attribute__((target_clones("avx2", "default"))) void runSamples(const Network& net, const double* x, int held,
                                                                   double* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = step(net, i < held ? x[i] : 0.0);
}

bool allFinite(const std::vector<double>& values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(1),
      _input(parameters.input.resolved()),
      _hiddenSize(0),
      _residual(parameters.model.residual),
      _denseBias(parameters.model.denseBias) {
    const NeuralAmpModel& model = parameters.model;
    platform::precondition(!model.problem().has_value(), "LSTMAmp: the model is not well formed");
    // A well-formed model holds 4H·H weights, so H is far inside an int.
    _hiddenSize = static_cast<int>(model.hiddenSize);
    const auto hidden = static_cast<std::size_t>(_hiddenSize);
    const std::size_t rows = 4 * hidden;

    _weightIH = model.weightIH;
    _bias.resize(rows);
    for (std::size_t r = 0; r < rows; ++r) _bias[r] = model.biasIH[r] + model.biasHH[r];
    _weightHHBlocks.resize(rows * hidden);
    double* block = _weightHHBlocks.data();
    for (std::size_t r0 = 0; r0 < rows;) {
        const auto n = static_cast<std::size_t>(blockRows(static_cast<int>(rows - r0)));
        for (std::size_t j = 0; j < hidden; ++j)
            for (std::size_t i = 0; i < n; ++i) block[j * n + i] = model.weightHH[(r0 + i) * hidden + j];
        block += n * hidden;
        r0 += n;
    }
    _denseWeight = model.denseWeight;
    _h.assign(hidden, 0.0);
    _c.assign(hidden, 0.0);
    _pre.assign(rows, 0.0);
    _cellTanh.assign(hidden, 0.0);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    if (count < 1) return finish(graph, count);
    double* out = _result.channel(0);
    const InputSamples in = _input.readAllowingShortPull(graph, count, true);
    const double* x = in.pulledChannel(0);
    if (x == nullptr) {
        std::fill_n(out, count, 0.0);
        return finish(graph, count);
    }
    const Network net{.hidden = _hiddenSize,
                      .residual = _residual,
                      .weightIH = _weightIH.data(),
                      .weightHHBlocks = _weightHHBlocks.data(),
                      .bias = _bias.data(),
                      .denseWeight = _denseWeight.data(),
                      .denseBias = _denseBias,
                      .h = _h.data(),
                      .c = _c.data(),
                      .pre = _pre.data(),
                      .cellTanh = _cellTanh.data()};
    runSamples(net, x, std::min(count, in.pulled.length), out, count);
    // A NaN or an infinity from upstream would stay in the recurrence for
    // good: the block that met it plays as computed, the next starts clean.
    if (!allFinite(_c) || !allFinite(_h)) {
        std::fill(_h.begin(), _h.end(), 0.0);
        std::fill(_c.begin(), _c.end(), 0.0);
    }
    return finish(graph, count);
}

}  // namespace brellin::LSTMAmp
