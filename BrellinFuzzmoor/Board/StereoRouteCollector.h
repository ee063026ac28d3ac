#pragma once
// Closes a stereo section: the two lanes and the dry tap reach the left and
// right outputs by four smoothed weights, one per route, so a route change
// crossfades over about 0.02 s.
//
//   left  = L x (stereo + leftOnly) + R x rightOnly + D x bypass
//   right = R x (stereo + rightOnly) + L x leftOnly + D x bypass
#include "BrellinFuzzmoor/Board/StereoRoute.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"

#include <memory>

namespace fuzzmoor {

class StereoRouteCollector final : public brellin::SynthesizerBase {
public:
    /// Seconds a weight takes to settle within 60 dB.
    static constexpr double routeLagTime = 0.02;

    struct Buses {
        int inputBusLeft;
        int inputBusRight;
        int dryTapBus;
        int outputBusLeft;
        int outputBusRight;
    };

    explicit StereoRouteCollector(Buses buses);

    int inputBusLeft() const { return _buses.inputBusLeft; }
    int inputBusRight() const { return _buses.inputBusRight; }
    int dryTapBus() const { return _buses.dryTapBus; }
    int outputBusLeft() const { return _buses.outputBusLeft; }
    int outputBusRight() const { return _buses.outputBusRight; }

    double gainStereo() const { return _gainStereo.value(); }
    void setGainStereo(double value);
    const std::shared_ptr<brellin::UIParamNode>& gainStereoNode() const { return _gainStereo.node(); }
    double gainLeftSolo() const { return _gainLeftSolo.value(); }
    void setGainLeftSolo(double value);
    const std::shared_ptr<brellin::UIParamNode>& gainLeftSoloNode() const { return _gainLeftSolo.node(); }
    double gainRightSolo() const { return _gainRightSolo.value(); }
    void setGainRightSolo(double value);
    const std::shared_ptr<brellin::UIParamNode>& gainRightSoloNode() const { return _gainRightSolo.node(); }
    /// The route view's bypass indicator reads and writes this directly.
    double gainBypass() const { return _gainBypass.value(); }
    void setGainBypass(double value);
    const std::shared_ptr<brellin::UIParamNode>& gainBypassNode() const { return _gainBypass.node(); }

    /// The route with the largest weight; on a tie the earlier in
    /// allStereoRoutes.
    StereoRoute route() const;
    /// One-hot: 1 for `route`, 0 for the others.
    void setRoute(StereoRoute route);

    void build() override;

private:
    brellin::UIParam _gainStereo{this, "_gainStereo", 1.0};
    brellin::UIParam _gainLeftSolo{this, "_gainLeftSolo", 0.0};
    brellin::UIParam _gainRightSolo{this, "_gainRightSolo", 0.0};
    brellin::UIParam _gainBypass{this, "_gainBypass", 0.0};
    Buses _buses;
};

}  // namespace fuzzmoor
