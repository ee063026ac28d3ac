#pragma once
// The base of the four-channel panners: a square of loudspeakers whose x axis
// runs from -1 (left) to +1 (right) and whose y axis from -1 (back) to +1
// (front). Channel 0 sits at front left (-1, +1), 1 at front right (+1, +1),
// 2 at back right (+1, -1) and 3 at back left (-1, -1).
//
//   auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = voice});
//   auto rear = panner->backLeft();         // channel 3, a generator of its own
//
// A bare Pan4 computes nothing: its four channels stay at zero. The panners on
// it share the quad law below, an equal-power crossfade along both axes.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/MulAddSpec.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace brellin {

namespace ChannelSelect {
class Audio;
}

namespace quad {

inline constexpr double quarterPi = 0.7853981633974483;

/// A square coordinate clamped to -1 ... 1; 1 or more, or NaN, is 1.
inline double clamped(double v) noexcept { return v < 1.0 ? std::max(v, -1.0) : 1.0; }

/// The four gains for a point (x, y) of the square, each coordinate clamped
/// first. Their squares sum to 1: (0, 0) gives 1/2 on every channel, a
/// corner all of the signal on its channel.
///
/// The sines and cosines are written out here rather than through the
/// out-of-line platform::sinCos: on these per-sample paths the compiler then
/// pairs each sine with its cosine in one libm call, without a wrapper call.
inline std::array<double, 4> gains(double x, double y) noexcept {
    const double ax = (clamped(x) + 1.0) * quarterPi;
    const double ay = (clamped(y) + 1.0) * quarterPi;
    const double sx = std::sin(ax), cx = std::cos(ax);
    const double sy = std::sin(ay), cy = std::cos(ay);
    return {sy * cx, sy * sx, sx * cy, cy * cx};
}

struct Point {
    double x;
    double y;
};

/// The direction of `azimuth` (radians, clockwise from the front) projected
/// onto the edge of the square: one coordinate is +-1. The centre when the
/// direction has no size.
inline Point edgeDirection(double azimuth) noexcept {
    const double sine = std::sin(azimuth), cosine = std::cos(azimuth);
    const double m = std::max(std::fabs(sine), std::fabs(cosine));
    if (m < 1e-12) return {0.0, 0.0};
    const double scale = 1.0 / m;
    return {sine * scale, cosine * scale};
}

}  // namespace quad

class Pan4 : public AudioGenerator, public std::enable_shared_from_this<Pan4> {
public:
    struct Parameters {
        ValidGeneratorInput mul = 1.0;
        ValidGeneratorInput add = 0.0;
    };

    explicit Pan4(const Parameters& parameters);

    /// A new one-channel selector of channel 0, 1, 2 or 3 on every call; all
    /// share this panner's per-segment result. The panner must be owned by a
    /// shared_ptr.
    std::shared_ptr<ChannelSelect::Audio> frontLeft();
    std::shared_ptr<ChannelSelect::Audio> frontRight();
    std::shared_ptr<ChannelSelect::Audio> backRight();
    std::shared_ptr<ChannelSelect::Audio> backLeft();

    int outputChannelCount() const override { return 4; }

    /// The base computes nothing and hands back its buffers as they are.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

protected:
    /// The four output channels, in channel order.
    std::array<double*, 4> outputs() const noexcept {
        return {_result.channel(0), _result.channel(1), _result.channel(2), _result.channel(3)};
    }
    /// Writes `gains(x, y) * signal` into the four channels at sample i.
    static void writeQuad(const std::array<double*, 4>& out, int i, double x, double y, double signal) noexcept {
        const std::array<double, 4> g = quad::gains(x, y);
        out[0][i] = g[0] * signal;
        out[1][i] = g[1] * signal;
        out[2][i] = g[2] * signal;
        out[3][i] = g[3] * signal;
    }
    /// Zeroes the four channels over `count` samples.
    void clearChannels(int count) noexcept;

    MulAddSpec _mulAdd;
};

}  // namespace brellin
