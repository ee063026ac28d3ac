#pragma once
// What the two moving-source panners share: a signal, two position inputs, a
// radial velocity and a Doppler line, read per sample, and the quad law at the
// end. A placement turns the two position inputs into a point of the square
// and a distance:
//
//   struct Placement { static quad::Place place(double first, double second); };
//
// The panners on it differ only in their placement and their parameter names.
#include "BrellinSynth/Generators/Shaping/SampleReader.h"
#include "BrellinSynth/Generators/Spatial/DopplerDelay.h"
#include "BrellinSynth/Generators/Spatial/Pan4.h"

#include <cstdint>

namespace brellin {

namespace quad {
/// A point of the square and the distance heard, which must be a number.
struct Place {
    double x;
    double y;
    double distance;
};
}  // namespace quad

template <class Placement>
class MovingQuadPanner : public Pan4 {
public:
    /// Samples the source is heard late by now (0 ... L - 3).
    double delaySamples() const { return _line.delaySamples(); }
    /// The delay line's length L.
    std::int64_t delayLineLength() const { return _line.length(); }

    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        const std::array<double*, 4> out = outputs();
        const SampleReader input = SampleReader::read(_input, _inputIsGenerator, graph, count);
        const SampleReader first = SampleReader::read(_first, _firstIsGenerator, graph, count);
        const SampleReader second = SampleReader::read(_second, _secondIsGenerator, graph, count);
        const SampleReader velocity = SampleReader::read(_velocity, _velocityIsGenerator, graph, count);
        for (int i = 0; i < count; ++i) {
            const quad::Place p = Placement::place(first.at(i), second.at(i));
            const double rate = DopplerDelay::rate(velocity.at(i) * _speedOfSoundRecip);
            const double delayed = _line.writeAndRead(input.at(i), rate);
            const double gain = 1.0 / std::max(1.0, p.distance);
            const double filtered = _line.absorb(delayed, gain);
            writeQuad(out, i, p.x, p.y, gain * filtered);
        }
        return finish(graph, count, _mulAdd);
    }

protected:
    struct Settings {
        const char* who;
        const ValidGeneratorInput& input;
        const ValidGeneratorInput& first;
        const ValidGeneratorInput& second;
        const ValidGeneratorInput& velocity;
        double airAbsorptionCutoff;
        double speedOfSound;
        double sampleRate;
        double maxDelay;
        const ValidGeneratorInput& mul;
        const ValidGeneratorInput& add;
    };

    explicit MovingQuadPanner(const Settings& s)
        : Pan4(Pan4::Parameters{.mul = checked(s).mul, .add = s.add}),
          _input(s.input.resolved()),
          _inputIsGenerator(_input.isGenerator()),
          _first(s.first.resolved()),
          _firstIsGenerator(_first.isGenerator()),
          _second(s.second.resolved()),
          _secondIsGenerator(_second.isGenerator()),
          _velocity(s.velocity.resolved()),
          _velocityIsGenerator(_velocity.isGenerator()),
          _speedOfSoundRecip(1.0 / s.speedOfSound),
          _line(s.maxDelay, s.sampleRate, s.airAbsorptionCutoff) {}

private:
    static const Settings& checked(const Settings& s) {
        DopplerDelay::checkPannerSettings(s.who, s.maxDelay, s.speedOfSound, s.airAbsorptionCutoff, s.sampleRate);
        return s;
    }

    ValidGeneratorInput _input;
    bool _inputIsGenerator;
    ValidGeneratorInput _first;
    bool _firstIsGenerator;
    ValidGeneratorInput _second;
    bool _secondIsGenerator;
    ValidGeneratorInput _velocity;
    bool _velocityIsGenerator;
    double _speedOfSoundRecip;
    DopplerDelay _line;
};

}  // namespace brellin
