#pragma once
// A mono signal placed on the quad square by a position (x, y), each in
// -1 ... 1 and moved live from any thread: (0, 0) is the centre, where every
// channel carries half the signal, (-1, +1) the front-left corner, channel 0
// alone. Coordinates beyond the square count as its edge, NaN as +1.
//
//   auto panner = std::make_shared<PanXY>(PanXY::Parameters{.input = voice});
//   panner->setX(-0.5);
//   panner->setY(0.25);
//
// Both nodes are pulled once per block and read per sample; an input that
// gives no channel reads as zeros (silence times mul, plus add).
#include "BrellinSynth/Generators/Spatial/Pan4.h"

#include <memory>

namespace brellin {

class ParameterNode;

class PanXY final : public Pan4 {
public:
    struct Parameters {
        ValidGeneratorInput input;
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit PanXY(const Parameters& parameters);
    ~PanXY() override;

    /// Targets of the two coordinates; both start at 0.
    double x() const;
    void setX(double x);
    double y() const;
    void setY(double y);
    const std::shared_ptr<ParameterNode>& xNode() const { return _x; }
    const std::shared_ptr<ParameterNode>& yNode() const { return _y; }

    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    std::shared_ptr<ParameterNode> _x;
    std::shared_ptr<ParameterNode> _y;
    ValidGeneratorInput _input;
};

}  // namespace brellin
