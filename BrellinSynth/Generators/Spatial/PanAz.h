#pragma once
// A mono signal placed on the quad square by an azimuth in radians, moved live
// from any thread: 0 straight ahead (between channels 0 and 1), +pi/2 to the
// right (between 1 and 2), clockwise seen from above. The four loudspeakers
// sit at -pi/4, +pi/4, +3pi/4 and -3pi/4; between two of them the signal
// crosses with equal power along the square's edge.
//
//   auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = voice});
//   panner->setAzimuth(1.2);                       // any thread, one atomic store
//   panner->azimuthNode()->setSource(sweep);       // or follow a generator
//
// The azimuth node is pulled once per block and read per sample, so a change
// ramps over the next block and lands on the new value at its end. An input
// that gives no channel reads as zeros: the panner outputs silence (times mul,
// plus add).
#include "BrellinSynth/Generators/Spatial/Pan4.h"

#include <memory>

namespace brellin {

class ParameterNode;

class PanAz final : public Pan4 {
public:
    struct Parameters {
        ValidGeneratorInput input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit PanAz(const Parameters& parameters);
    ~PanAz() override;

    /// The azimuth's target, radians; starts at 0.
    double azimuth() const;
    void setAzimuth(double radians);
    /// The live parameter itself, to give a source or read as a generator.
    const std::shared_ptr<ParameterNode>& azimuthNode() const { return _azimuth; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<ParameterNode> _azimuth;
    ValidGeneratorInput _input;
};

}  // namespace brellin
