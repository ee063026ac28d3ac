#pragma once
// What the dynamic stochastic oscillators share: a closed chain of control
// points whose amplitudes (and, but for the fixed-pitch form, durations) take
// one random step each time the oscillator leaves a point, the seeding, the
// point count a block reads, and the two barriers. The families differ only
// in how they read a segment between its points and in whether the durations
// walk too.
//
// The rate classes are the noises' (`NoiseAudio`, `NoiseControl`): the audio
// class fills a pull sample by sample, the control class takes the value at
// the end of each pull and ramps to it. Nothing here allocates after
// construction; a segment always ends, whatever the inputs: every duration is
// finite (the lowest frequency is floored at 0.001 Hz, so a segment lasts at
// most sampleRate x 1000 samples), an undefined duration step gives the
// longest duration, and an undefined amplitude step leaves the amplitude as it was.
#include "BrellinSynth/Generators/Noise/NoiseRates.h"
#include "BrellinSynth/Generators/Stochastic/GendyDraw.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"
#include "BrellinSynth/Random/BrellinRandom.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace brellin {

/// Seed constants of one class: the state is Z for a seed of 0, C when the
/// seed equals C, else seed XOR C.
struct GendySeedConstants {
    std::uint64_t c;
    std::uint64_t z;
};

namespace gendy {

/// The lowest frequency a block may ask for, in Hz; anything lower (0, a
/// negative value, NaN) acts as it.
inline constexpr double lowestFrequency = 0.001;

/// How many points a block uses: `knum` rounded half away from zero, at most
/// `initCPs`, below 2 taken as 1. A `knum` that is not finite, or rounds
/// outside the signed 64-bit range, uses every point.
int pointCount(double knum, int initCPs) noexcept;

/// A frequency as a block uses it: at least `lowestFrequency`, NaN as it.
double flooredFrequency(double frequency) noexcept;

/// An amplitude after a step: amp + scale x step within -1 ... 1; an undefined
/// result (an infinite step times a scale of 0, a NaN input) leaves `amp`.
double steppedAmplitude(double amp, double scale, double step) noexcept;

/// The band a block's durations are held in, in samples.
struct DurationBand {
    double dmin;
    double dmax;
    double dspan;

    /// From the block's lowest and highest frequency: dmax = sampleRate /
    /// fmin, dmin = sampleRate / fmax, fmax being fmin when maxfreq is not above it.
    static DurationBand of(double sampleRate, double minfreq, double maxfreq) noexcept;

    /// A duration after a step: dur + scale x step x dspan within dmin ...
    /// dmax; an undefined result is dmax.
    double stepped(double dur, double scale, double step) const noexcept;
};

/// The starting state for `seed` (the seed tick source without one).
std::uint64_t startingState(std::optional<std::uint64_t> seed, GendySeedConstants constants) noexcept;

/// Stops the program for fewer than 2 points: a caller error.
int checkedPointCount(int initCPs);

}  // namespace gendy

/// The state every family keeps: the amplitudes, where the oscillator is in
/// which segment, its random state and its mul/add stage.
class GendyWalk {
public:
    /// The amplitudes, `initCPs` of them, each within -1 ... 1.
    const std::vector<double>& amps() const noexcept { return _amps; }
    /// The point the current segment started at.
    int cpIndex() const noexcept { return _cpIndex; }
    /// Samples elapsed in the current segment.
    double segPos() const noexcept { return _segPos; }
    /// Length of the current segment in samples; at least 1.
    double segLen() const noexcept { return _segLen; }
    std::uint64_t rngState() const noexcept { return _random.state(); }
    int initCPs() const noexcept { return static_cast<int>(_amps.size()); }
    const MulAddSpec& mulAdd() const noexcept { return _mulAdd; }

protected:
    GendyWalk(GendySeedConstants constants, std::optional<std::uint64_t> seed, int initCPs,
              const ValidGeneratorInput& mul, const ValidGeneratorInput& add);

    /// A block's start: the point count it uses, and the index back to 0 when
    /// that count no longer holds it (the running segment keeps its ends).
    int beginBlock(double knum) noexcept {
        const int n = gendy::pointCount(knum, initCPs());
        if (_cpIndex >= n) _cpIndex = 0;
        return n;
    }

    /// The control form's time advance by `samples`, carrying fractions:
    /// `boundary()` runs for every segment that ends within it, and a pull
    /// that ends exactly on a boundary leaves the position at 0.
    template <class Boundary>
    void advanceBy(double samples, Boundary&& boundary) noexcept {
        double r = samples;
        for (;;) {
            const double g = _segLen - _segPos;
            if (r < g) {
                _segPos += r;
                return;
            }
            r -= g;
            _segPos = 0.0;
            boundary();
            if (!(r > 0.0)) return;
        }
    }

    /// The audio form's loop: `value()` for each sample, then one sample on;
    /// a segment that reaches its length ends and `boundary()` runs.
    template <class Value, class Boundary>
    void fillSegments(double* out, int count, Value&& value, Boundary&& boundary) noexcept {
        for (int j = 0; j < count; ++j) {
            out[j] = value();
            _segPos += 1.0;
            if (_segPos >= _segLen) {
                _segPos = 0.0;
                boundary();
            }
        }
    }

    /// The linear reading of a segment from `from` to `to` where it stands.
    double linearAt(double from, double to) const noexcept { return from + (to - from) * (_segPos / _segLen); }

    std::vector<double> _amps;
    int _cpIndex = 0;
    double _segPos = 0.0;
    double _segLen = 1.0;
    BrellinRandom _random;
    MulAddSpec _mulAdd;
};

/// The parameters of the two families whose durations walk.
struct GendyParameters {
    DistributionKind ampdist = DistributionKind::uniform;
    DistributionKind durdist = DistributionKind::uniform;
    /// Parameter of the amplitude step distribution.
    ValidGeneratorInput adparam = 1.0;
    /// Parameter of the duration step distribution.
    ValidGeneratorInput ddparam = 1.0;
    /// Hz: the lowest segment frequency, which sets the longest duration.
    ValidGeneratorInput minfreq = 440.0;
    /// Hz: the highest segment frequency, which sets the shortest duration.
    ValidGeneratorInput maxfreq = 660.0;
    /// Multiplier of the amplitude steps.
    ValidGeneratorInput ampscale = 0.5;
    /// Multiplier of the duration steps, a share of the duration band.
    ValidGeneratorInput durscale = 0.5;
    /// Points allocated, at least 2 (fewer stop the program).
    int initCPs = 12;
    /// Points in use, rounded every block; at most initCPs.
    ValidGeneratorInput knum = 12.0;
    /// Without a seed, the seed tick source is read once.
    std::optional<std::uint64_t> seed{};
    ValidGeneratorInput mul = 1.0;
    ValidGeneratorInput add = 0.0;
};

/// A walk whose durations step too: the points are drawn alternately as an
/// amplitude in -1 ... 1 and a duration in 50 ... 150 samples, and every
/// boundary steps the point left in amplitude, then in duration.
class GendyDurationWalk : public GendyWalk {
public:
    /// The durations in samples, `initCPs` of them.
    const std::vector<double>& durs() const noexcept { return _durs; }

protected:
    GendyDurationWalk(GendySeedConstants constants, const GendyParameters& parameters);

    /// What a block reads once, in order: ap, dp, minfreq, maxfreq, ampscale,
    /// durscale, knum; and what follows from them.
    struct Block {
        GendyStep amp;
        GendyStep dur;
        double ampscale;
        double durscale;
        gendy::DurationBand band;
        int n;
    };
    Block beginDurationBlock(const SynthGraph& graph) noexcept;

    /// The two steps of point i.
    void stepPoint(int i, const Block& block) noexcept {
        _amps[static_cast<std::size_t>(i)] =
            gendy::steppedAmplitude(_amps[static_cast<std::size_t>(i)], block.ampscale, block.amp.draw(_random));
        _durs[static_cast<std::size_t>(i)] =
            block.band.stepped(_durs[static_cast<std::size_t>(i)], block.durscale, block.dur.draw(_random));
    }

    /// max(1, duration of point i).
    double segmentLengthAt(int i) const noexcept {
        const double d = _durs[static_cast<std::size_t>(i)];
        return d > 1.0 ? d : 1.0;
    }

    std::vector<double> _durs;

private:
    std::array<ValidGeneratorInput, 7> _inputs;
    DistributionKind _ampdist;
    DistributionKind _durdist;
};

}  // namespace brellin
