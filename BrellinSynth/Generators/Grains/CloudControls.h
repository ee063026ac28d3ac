#pragma once
// The live parameters of the grain clouds that schedule by density: the
// density (10 grains a second at first), read by every start attempt unless
// an input was given for it, and the pan spread (0); the granulators of
// recorded sound add a rate spread (0). Each is a ParameterNode, written
// from any thread and read by the render at its next block or attempt.
//
//   class SineGrain final : public AudioGenerator, public GranularBase, public CloudControls { ... };
//   cloud->setPanSpread(0.8);
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <memory>
#include <optional>

namespace brellin {

class CloudControls {
public:
    /// Grains per second, read by every start attempt when no density input
    /// was given. Starts at 10.
    double density() const { return _density->value(); }
    void setDensity(double value) { _density->setValue(value); }
    const std::shared_ptr<ParameterNode>& densityNode() const { return _density; }
    /// The most a grain's pan strays at random. Starts at 0.
    double panSpread() const { return _panSpread->value(); }
    void setPanSpread(double value) { _panSpread->setValue(value); }
    const std::shared_ptr<ParameterNode>& panSpreadNode() const { return _panSpread; }
    /// The density input, or the density node.
    const ValidGeneratorInput& densitySource() const { return _densitySource; }

protected:
    explicit CloudControls(const std::optional<ValidGeneratorInput>& density)
        : _density(std::make_shared<ParameterNode>(10.0)),
          _panSpread(std::make_shared<ParameterNode>(0.0)),
          _densitySource(density.has_value() ? density->resolved() : ValidGeneratorInput(_density)) {}

    std::shared_ptr<ParameterNode> _density;
    std::shared_ptr<ParameterNode> _panSpread;
    ValidGeneratorInput _densitySource;
};

/// The same with the rate spread of the granulators of recorded sound.
class RateCloudControls : public CloudControls {
public:
    /// The most a grain's rate strays at random, beside the dispersion. Starts at 0.
    double rateSpread() const { return _rateSpread->value(); }
    void setRateSpread(double value) { _rateSpread->setValue(value); }
    const std::shared_ptr<ParameterNode>& rateSpreadNode() const { return _rateSpread; }

protected:
    explicit RateCloudControls(const std::optional<ValidGeneratorInput>& density)
        : CloudControls(density), _rateSpread(std::make_shared<ParameterNode>(0.0)) {}

    std::shared_ptr<ParameterNode> _rateSpread;
};

}  // namespace brellin
