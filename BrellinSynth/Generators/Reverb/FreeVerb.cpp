/*
 * Computes a two-channel reverb from one mono input, a block at a time. Construction scales the
 * reference lengths to the sample rate and builds the lines of both sides. A block reads its
 * controls once, copies the input, sums the parallel combs of each side and sends that sum through
 * the all-passes in turn before mixing in the dry signal. Positions and damping memories are
 * worked on in local arrays and must be stored back at the end, or the next block would resume
 * from stale places.
 */
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"

#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brellin::FreeVerb {

namespace {

constexpr double referenceRate = 44100.0;
constexpr std::array<int, combCount> referenceCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, allpassCount> referenceAllpasses = {556, 441, 341, 225};
constexpr double inputGain = 0.015;
constexpr double allpassFeedback = 0.5;

double checkedScale(double sampleRate) {
    platform::precondition(std::isfinite(sampleRate), "FreeVerb: the sample rate must be finite");
    return sampleRate / referenceRate;
}

/// The left length, and the right one `spread` longer; both at least 1.
int sideLength(int reference, double scale, int spread) {
    // The spread is added to the already scaled and truncated left length, so it counts samples at
    // the running rate. At 48000 Hz a reference of 1116 gives 1214 on the left, and a spread of 23
    // gives 1237 on the right.
    const int left = reverb::truncatedLength(reference * scale);
    return spread == 0 ? left : reverb::truncatedLength(static_cast<double>(left) + spread);
}

}  // namespace

Audio::Side::Side(double scale, int spread) {
    for (const int reference : referenceCombs) combs.emplace_back(sideLength(reference, scale, spread));
    for (const int reference : referenceAllpasses) allpasses.emplace_back(sideLength(reference, scale, spread));
}

Audio::Audio(const Parameters& parameters)
    : AudioGenerator(2),
      _source(parameters.source.resolved()),
      _sourceIsGenerator(_source.isGenerator()),
      _roomSize(parameters.roomSize.resolved()),
      _damping(parameters.damping.resolved()),
      _mix(parameters.mix.resolved()),
      _mulAdd(parameters.mul, parameters.add),
      _left(checkedScale(parameters.sampleRate), 0),
      _right(checkedScale(parameters.sampleRate), parameters.spread) {
    // Sized once here, so a block only fills it; a block's count must not exceed this capacity.
    _dry.assign(static_cast<std::size_t>(_result.capacity()), 0.0);
}

std::shared_ptr<ChannelSelect::Audio> Audio::left() { return ChannelSelect::audio(shared_from_this(), 0); }

std::shared_ptr<ChannelSelect::Audio> Audio::right() { return ChannelSelect::audio(shared_from_this(), 1); }

std::array<int, combCount> Audio::combLengths(int side) const {
    const Side& s = side == 0 ? _left : _right;
    std::array<int, combCount> lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = s.combs[k].size;
    return lengths;
}

std::array<int, allpassCount> Audio::allpassLengths(int side) const {
    const Side& s = side == 0 ? _left : _right;
    std::array<int, allpassCount> lengths{};
    for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = s.allpasses[k].size;
    return lengths;
}

BlockResult Audio::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const double r = _roomSize.floatValue(graph);
    // The comparison is false for NaN, which therefore takes the upper limit like a room of 1 or
    // more. A room of 0.5 gives 0.84. The gain stays at or below 0.98, so each comb loop decays.
    const double feedback = r < 1.0 ? 0.7 + 0.28 * std::max(r, 0.0) : 0.98;
    const double d = _damping.floatValue(graph);
    const double damp1 = d < 1.0 ? 0.4 * std::max(d, 0.0) : 0.4;
    // The two weights add up to 1, so the low-pass leaves a constant signal at its level. A
    // damping of 0.5 gives 0.2 and 0.8.
    const double damp2 = 1.0 - damp1;
    const double m = _mix.floatValue(graph);
    const double wet = m < 1.0 ? std::max(m, 0.0) : 1.0;
    const double dry = 1.0 - wet;

    const InputSamples in = _source.readAllowingShortPull(graph, count, _sourceIsGenerator);
    double* x = _dry.data();
    in.copyChannel(0, x);

    // Sample by sample, both sides together: the sixteen combs' damping
    // memories are independent chains the processor can run side by side.
    struct SideLines {
        std::array<double*, combCount> comb;
        std::array<int, combCount> combPos;
        std::array<int, combCount> combSize;
        std::array<double, combCount> state;
        std::array<double*, allpassCount> allpass;
        std::array<int, allpassCount> allpassPos;
        std::array<int, allpassCount> allpassSize;
    };
    std::array<SideLines, 2> lines{};
    Side* const sides[2] = {&_left, &_right};
    for (std::size_t s = 0; s < 2; ++s) {
        SideLines& l = lines[s];
        for (std::size_t k = 0; k < combCount; ++k) {
            reverb::Line& comb = sides[s]->combs[k];
            // These pointers reach the lines' own storage, so samples are written in place and
            // need no copying back.
            l.comb[k] = comb.data.data();
            l.combPos[k] = comb.pos;
            l.combSize[k] = comb.size;
            l.state[k] = sides[s]->combState[k];
        }
        for (std::size_t k = 0; k < allpassCount; ++k) {
            reverb::Line& allpass = sides[s]->allpasses[k];
            l.allpass[k] = allpass.data.data();
            l.allpassPos[k] = allpass.pos;
            l.allpassSize[k] = allpass.size;
        }
    }

    double* const out[2] = {_result.channel(0), _result.channel(1)};
    // In runs up to the next wrap of any line, so that no sample tests every
    // position for its end.
    for (int i = 0; i < count;) {
        // A position stays below its line's size between runs, so a run is at least 1 sample and
        // the loop advances. A comb at 1200 of 1214 limits the run to 14.
        int run = count - i;
        for (const SideLines& l : lines) {
            for (std::size_t k = 0; k < combCount; ++k) run = std::min(run, l.combSize[k] - l.combPos[k]);
            for (std::size_t k = 0; k < allpassCount; ++k) run = std::min(run, l.allpassSize[k] - l.allpassPos[k]);
        }
        for (std::size_t s = 0; s < 2; ++s) {
            SideLines& l = lines[s];
            std::array<double*, combCount> comb{};
            std::array<double*, allpassCount> allpass{};
            for (std::size_t k = 0; k < combCount; ++k) comb[k] = l.comb[k] + l.combPos[k];
            for (std::size_t k = 0; k < allpassCount; ++k) allpass[k] = l.allpass[k] + l.allpassPos[k];
            std::array<double, combCount> state = l.state;
            double* o = out[s] + i;
            const double* in = x + i;
            for (int n = 0; n < run; ++n) {
                const double u = in[n] * inputGain;
                double sum = 0.0;
                for (std::size_t k = 0; k < combCount; ++k) {
                    // The slot holds what was written one full line length ago, so it must be read
                    // before this sample overwrites it.
                    const double held = comb[k][n];
                    state[k] = reverb::flushed(state[k] * damp1 + held * damp2);
                    comb[k][n] = reverb::flushed(u + state[k] * feedback);
                    // The sum takes the delayed value, not the one just stored, so an input first
                    // comes out of a comb after that comb's full length.
                    sum += held;
                }
                for (std::size_t k = 0; k < allpassCount; ++k) {
                    const double b = allpass[k][n];
                    // The store needs the incoming sum, so it precedes the line that replaces it.
                    // An input of 1 into an empty line stores 1 and passes on -1; one line length
                    // later, with no input, the held 1 comes out and 0.5 is stored.
                    allpass[k][n] = reverb::flushed(b * allpassFeedback + sum);
                    sum = b - sum;
                }
                o[n] = sum * wet + in[n] * dry;
            }
            l.state = state;
            // Testing for equality is enough, because the run was cut to the shortest distance to
            // any line's end and cannot step past it.
            for (std::size_t k = 0; k < combCount; ++k)
                if ((l.combPos[k] += run) == l.combSize[k]) l.combPos[k] = 0;
            for (std::size_t k = 0; k < allpassCount; ++k)
                if ((l.allpassPos[k] += run) == l.allpassSize[k]) l.allpassPos[k] = 0;
        }
        i += run;
    }

    for (std::size_t s = 0; s < 2; ++s) {
        for (std::size_t k = 0; k < combCount; ++k) {
            sides[s]->combs[k].pos = lines[s].combPos[k];
            sides[s]->combState[k] = lines[s].state[k];
        }
        for (std::size_t k = 0; k < allpassCount; ++k) sides[s]->allpasses[k].pos = lines[s].allpassPos[k];
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin::FreeVerb
