/*
 * Places one input channel at a live point of the quad square. Two parameter nodes supply x and y
 * for each sample, and the quad law of Pan4 turns them into four gains.
 */
#include "BrellinSynth/Generators/Spatial/PanXY.h"

#include "BrellinSynth/Engine/Parameters/ParameterNode.h"

namespace brellin {

PanXY::PanXY(const Parameters& parameters)
    : Pan4(Pan4::Parameters{.mul = parameters.mul, .add = parameters.add}),
      _x(std::make_shared<ParameterNode>(0.0)),
      _y(std::make_shared<ParameterNode>(0.0)),
      _input(parameters.input.resolved()) {}

PanXY::~PanXY() = default;

double PanXY::x() const { return _x->target(); }
// The value goes to the node unclamped; quad::gains limits it per sample, so x() is not held to -1
// ... 1.
void PanXY::setX(double x) { _x->setValue(x); }
double PanXY::y() const { return _y->target(); }
void PanXY::setY(double y) { _y->setValue(y); }

BlockResult PanXY::computeSamples(const SynthGraph& graph, int count) {
    checkCount(count);
    const std::array<double*, 4> out = outputs();
    const double* in = _input.read(graph, count, true).pulledChannel(0);
    const BlockResult xs = _x->calculatedSamples(graph, count);
    const BlockResult ys = _y->calculatedSamples(graph, count);
    if (in == nullptr || xs.channelCount == 0 || ys.channelCount == 0) {
        clearChannels(count);
    } else {
        const double* x = xs.channel(0);
        const double* y = ys.channel(0);
        // At (1, 0) the angles are pi/2 and pi/4, so channels 1 and 2 each get about 0.707 of the
        // signal.
        for (int i = 0; i < count; ++i) writeQuad(out, i, x[i], y[i], in[i]);
    }
    return finish(graph, count, _mulAdd);
}

}  // namespace brellin
