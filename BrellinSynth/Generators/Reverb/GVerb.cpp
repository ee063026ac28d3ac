/*
 * Computes a two-channel reverb around four feedback delay lines that share one matrix. The mono
 * input is band-limited, diffused and written to a tap line; four early taps from it feed the
 * delay lines, and taps and delay outputs are combined into one sum. That sum goes through a
 * separate diffuser chain per side, which is where the channels come to differ, and the dry input
 * is added last. Controls are read once per block, ahead of the sample loop, because the read
 * positions are derived from the lengths they set. Delay storage is sized at construction for the
 * largest room, so room changes only move the read positions.
 */
#include "BrellinSynth/Generators/Reverb/GVerb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Graph/GeneratorHelpers.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

namespace brellin::GVerb {

namespace {

constexpr double speedOfSound = 340.0;
constexpr double largestRoom = 300.0;
constexpr double unknownRoom = 30.0;
// Slots added beyond the delay of the largest room: at 44100 Hz that delay is 38911 samples, so
// each line gets 39911.
constexpr int fdnMargin = 1000;
constexpr std::array<double, 4> fdnFactors = {1.0, 0.81649, 0.7071, 0.63245};
constexpr std::array<double, 3> tapFactors = {0.41, 0.3, 0.155};
constexpr int tapOffset = 5;
// The unscaled diffuser lengths of one path add up to this: 210 + 159 + 562 + 410. Dividing by it
// makes the whole chain span about the wanted number of samples.
constexpr double diffuserTotal = 1341.0;
constexpr double inputDiffuserCoefficient = 0.75;
constexpr std::array<double, outputDiffusers> diffuserCoefficients = {0.75, 0.625, 0.625};
// ln(0.001): a gain of exp(len x ln(0.001) / (T x sr)) loses 60 dB in T seconds.
constexpr double lnThousandth = -6.907755278982137;

double checked(double value, const char* message) {
    platform::precondition(std::isfinite(value), message);
    return value;
}

// NaN fails the comparison and becomes the largest room.
double clampedRoom(double r) { return r < largestRoom ? std::max(r, 1.0) : largestRoom; }

// NaN becomes 1 here, as does anything from 1 up.
double unit(double v) { return v < 1.0 ? std::max(v, 0.0) : 1.0; }

/// The three diffuser lengths of a side whose spread factors are f1 and f2.
std::vector<reverb::Line> diffusers(double spread, double f1, double f2, double scale) {
    // Each offset is added to one length and taken from another, so the total stays at 1131 unless
    // a length is raised to 1. A spread of 15 on the left gives offsets 1 and 38, hence 160, 599
    // and 372 before scaling.
    const double a1 = std::trunc(f1 * spread);
    const double a2 = std::trunc(f2 * 3.0 * spread);
    std::vector<reverb::Line> lines;
    for (const double base : {159.0 + a1, 562.0 + a2 - a1, 410.0 - a2})
        lines.emplace_back(reverb::roundedLength(std::max(1.0, base) * scale));
    return lines;
}

}  // namespace

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(2),
      _source(parameters.source.resolved()),
      _sourceIsGenerator(_source.isGenerator()),
      _roomSize(parameters.roomSize.resolved()),
      _reverbTime(parameters.reverbTime.resolved()),
      _damping(parameters.damping.resolved()),
      _inputBandwidth(parameters.inputBandwidth.resolved()),
      _earlyLevel(parameters.earlyLevel.resolved()),
      _tailLevel(parameters.tailLevel.resolved()),
      _dryLevel(parameters.dryLevel.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _sampleRate(checked(parameters.sampleRate, "GVerb: the sample rate must be finite")),
      _dif0(1),
      _tapBuf(static_cast<std::size_t>(tapLineSize), 0.0),
      _fdnMaxSize(reverb::truncatedLength(std::trunc(_sampleRate * largestRoom / speedOfSound) + fdnMargin)) {
    const double spread = checked(parameters.spread, "GVerb: the spread must be finite");
    // One block of memory holds the four lines end to end; line j starts at j times _fdnMaxSize.
    _fdnBuf.assign(static_cast<std::size_t>(_fdnMaxSize) * 4, 0.0);

    // The diffusers are sized once: for the room when it is fixed, for 30 m
    // when it may move.
    const std::optional<double> constantRoom = extractScalar(_roomSize);
    const double room = constantRoom ? clampedRoom(*constantRoom) : unknownRoom;
    // At 44100 Hz a 30 m room gives 2460 samples, hence a scale of about 1.834. Later room changes
    // leave the diffusers at this size.
    const int n = reverb::truncatedLength(_sampleRate * room / speedOfSound * fdnFactors[3]);
    const double scale = n / diffuserTotal;
    _dif0 = reverb::Line(reverb::roundedLength(210.0 * scale));
    _leftDiffusers = diffusers(spread, 0.125541, 0.854046, scale);
    _rightDiffusers = diffusers(spread, -0.568366, -0.126815, scale);

    _input.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
    _sum.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
}

std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

std::array<int, outputDiffusers> Audio::diffuserLengths(int side) const {
    const std::vector<reverb::Line>& lines = side == 0 ? _leftDiffusers : _rightDiffusers;
    return {lines[0].size, lines[1].size, lines[2].size};
}

void Audio::readControls(const SynthGraph& graph) {
    const double room = clampedRoom(_roomSize.floatValue(graph));
    const double t = _reverbTime.floatValue(graph);
    // The lower limit keeps the divisor for the decay rate away from 0; NaN takes the upper one.
    const double time = t < 300.0 ? std::max(t, 0.001) : 300.0;
    _fdnDamping = unit(_damping.floatValue(graph));
    _bandwidth = unit(_inputBandwidth.floatValue(graph));
    _early = _earlyLevel.floatValue(graph);
    _tail = _tailLevel.floatValue(graph);
    _dry = _dryLevel.floatValue(graph);

    const double roomDelay = room * _sampleRate / speedOfSound;
    // A delay of at most one slot less than the line lets a single wrap bring a read position back
    // into range.
    const double longest = _fdnMaxSize - 1;
    // Only line 0 is rounded; the other three are truncated.
    _fdnLens[0] = reverb::truncatedLength(std::min(longest, std::trunc(roomDelay + 0.5)));
    for (std::size_t j = 1; j < 4; ++j)
        _fdnLens[j] = reverb::truncatedLength(std::min(longest, std::trunc(fdnFactors[j] * roomDelay)));
    // Decay per sample, so a gain depends on the length it covers and lines of different lengths
    // fade at the same rate. With 2 s at 44100 Hz, a delay of 4410 samples gets about 0.708. The
    // feedback gains are negated, the tap gains are not.
    const double k = lnThousandth / (time * _sampleRate);
    for (std::size_t j = 0; j < 4; ++j) _fdnGains[j] = -std::exp(_fdnLens[j] * k);
    // A 30 m room at 44100 Hz has a delay of about 3891 samples, which puts these taps at 1600,
    // 1172 and 608; the last stays at the bare offset.
    for (std::size_t j = 0; j < 3; ++j)
        _tapDelays[j] = reverb::truncatedLength(
            std::min(static_cast<double>(tapLineSize - 1), std::trunc(tapFactors[j] * roomDelay) + tapOffset), 0);
    _tapDelays[3] = tapOffset;
    for (std::size_t j = 0; j < 4; ++j) _tapGains[j] = std::exp(_tapDelays[j] * k);
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    readControls(graph);
    const InputSamples in = _source.readAllowingShortPull(graph, count, _sourceIsGenerator);
    double* x = _input.data();
    in.copyChannel(0, x);

    const double b = _bandwidth;
    const double d = _fdnDamping;
    const double undamped = 1.0 - d;
    const double e = _early;
    const double l = _tail;
    const int m = _fdnMaxSize;
    double* sum = _sum.data();
    double state = _inputDampState;
    double* fdn = _fdnBuf.data();
    std::array<double*, 4> lines{};
    std::array<int, 4> reads{};
    for (std::size_t j = 0; j < 4; ++j) {
        lines[j] = fdn + j * static_cast<std::size_t>(m);
        // Read positions are rebuilt from the write positions every block, so a new length takes
        // effect at once. Position 10 with a length of 100 gives -90, which wraps to m - 90.
        reads[j] = _fdnPos[j] - _fdnLens[j];
        if (reads[j] < 0) reads[j] += m;
    }
    std::array<int, 4> taps{};
    for (std::size_t j = 0; j < 4; ++j) {
        taps[j] = _tapPos - _tapDelays[j];
        if (taps[j] < 0) taps[j] += tapLineSize;
    }
    double* tapLine = _tapBuf.data();

    for (int i = 0; i < count; ++i) {
        // A bandwidth of 1 passes the input unchanged; at 0 no input enters and the state is held.
        state = reverb::flushed(state * (1.0 - b) + b * x[i]);

        const double o = _dif0.current();
        const double w = state - inputDiffuserCoefficient * o;
        // The slot's old value was taken into o first; the replacement must go in before the line
        // advances.
        _dif0.current() = reverb::flushed(w);
        _dif0.advance();
        const double z = o + inputDiffuserCoefficient * w;

        std::array<double, 4> t{};
        for (std::size_t j = 0; j < 4; ++j) {
            t[j] = _tapGains[j] * tapLine[taps[j]];
            if (++taps[j] == tapLineSize) taps[j] = 0;
        }
        tapLine[_tapPos] = reverb::flushed(z);
        if (++_tapPos == tapLineSize) _tapPos = 0;

        std::array<double, 4> q{};
        // All four outputs are finished before any line is written, since each line receives a mix
        // of all of them.
        for (std::size_t j = 0; j < 4; ++j) {
            const double r = _fdnGains[j] * lines[j][reads[j]];
            q[j] = reverb::flushed(_fdnDampState[j] * d + r * undamped);
            _fdnDampState[j] = q[j];
        }
        // The rows are at right angles and each has unit length, so the matrix itself neither adds
        // nor removes energy; the decay comes from the gains and the damping.
        const std::array<double, 4> mixed = {0.5 * (q[0] + q[1] - q[2] - q[3]) + t[0],
                                             0.5 * (q[0] - q[1] - q[2] + q[3]) + t[1],
                                             0.5 * (-q[0] + q[1] - q[2] + q[3]) + t[2],
                                             0.5 * (q[0] + q[1] + q[2] + q[3]) + t[3]};
        for (std::size_t j = 0; j < 4; ++j) {
            lines[j][_fdnPos[j]] = reverb::flushed(mixed[j]);
            if (++_fdnPos[j] == m) _fdnPos[j] = 0;
            if (++reads[j] == m) reads[j] = 0;
        }
        // The direct input enters with the early level, not the dry level,
        // and band-limited: a closed band-limiter leaves the dry path alone.
        sum[i] = e * state + (e * t[0] + l * q[0]) - (e * t[1] + l * q[1]) + (e * t[2] + l * q[2]) -
                 (e * t[3] + l * q[3]);
    }
    // Only this state was kept in a local; the tap and delay write positions were advanced in the
    // members directly.
    _inputDampState = state;

    runDiffusers(_leftDiffusers, sum, x, _dry, _result.channel(0), count);
    runDiffusers(_rightDiffusers, sum, x, _dry, _result.channel(1), count);
    return finish(graph, count, _mulAdd);
}

void Audio::runDiffusers(std::vector<reverb::Line>& diffusers, const double* sum, const double* x, double dry,
                         double* out, int count) {
    // Working on a copy leaves the sum intact for the other side, which must start from the same
    // values.
    std::copy(sum, sum + count, out);
    for (std::size_t k = 0; k < diffusers.size(); ++k) {
        reverb::Line& diffuser = diffusers[k];
        const double c = diffuserCoefficients[k];
        double* line = diffuser.data.data();
        int pos = diffuser.pos;
        const int size = diffuser.size;
        for (int i = 0; i < count; ++i) {
            const double o = line[pos];
            // Each stage is an all-pass that runs over the whole block before the next begins.
            // With c = 0.75, an input of 1 into an empty line gives 0.75 at once and 0.4375 one
            // line length later.
            const double w = out[i] - c * o;
            line[pos] = reverb::flushed(w);
            if (++pos == size) pos = 0;
            out[i] = o + c * w;
        }
        diffuser.pos = pos;
    }
    // Added after the last stage, so the dry signal is not smeared by the diffusers.
    for (int i = 0; i < count; ++i) out[i] += dry * x[i];
}

}  // namespace brellin::GVerb
