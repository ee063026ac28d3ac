/*
 * Moves one input channel around the edge of the quad square. Each block pulls the input and the
 * azimuth node, turns every azimuth sample into an edge point, and writes the four gains through
 * Pan4.
 */
#include "BrellinSynth/Generators/Spatial/PanAz.h"

#include "BrellinSynth/Engine/Parameters/ParameterNode.h"

namespace brellin {

PanAz::PanAz(const Parameters& parameters)
    : Pan4(Pan4::Parameters{.mul = parameters.mul, .add = parameters.add}),
      _azimuth(std::make_shared<ParameterNode>(0.0)),
      _input(parameters.input.resolved()) {}

PanAz::~PanAz() = default;

double PanAz::azimuth() const { return _azimuth->target(); }
void PanAz::setAzimuth(double radians) { _azimuth->setValue(radians); }

BlockResult PanAz::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<double*, 4> out = outputs();
    const double* x = _input.read(graph, count, true).pulledChannel(0);
    const BlockResult az = _azimuth->calculatedSamples(graph, count);
    if (x == nullptr || az.channelCount == 0) {
        clearChannels(count);
    } else {
        const double* a = az.channel(0);
        for (int i = 0; i < count; ++i) {
            // An azimuth of pi/4 has equal sine and cosine, about 0.707; scaled by the larger they
            // give (1, 1), which puts the signal on channel 1.
            const quad::Point p = quad::edgeDirection(a[i]);
            writeQuad(out, i, p.x, p.y, x[i]);
        }
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
