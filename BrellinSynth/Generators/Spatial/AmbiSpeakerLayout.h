#pragma once
// The vocabulary of first-order ambisonics: B-format is four channels W, X,
// Y, Z (0 to 3), W weighted 1/sqrt(2); X points to the front, Y to the left,
// Z up. Directions are radians, azimuth counter-clockwise seen from above
// (+pi/2 is left, the opposite sense of PanAz) and elevation upwards.
//
//   auto feeds = std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{
//       .input = bformat, .speakers = AmbiSpeakerLayout::cube(0.6)});
//
// A-format is the four capsule signals of a tetrahedral microphone, in the
// order of AmbiAFormatCapsule.
#include "BrellinSynth/Graph/BlockResult.h"
#include "BrellinSynth/Graph/Generator.h"
#include "Platform/Precondition.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace brellin {

enum class AmbiAFormatCapsule : int {
    leftFrontUp = 0,
    rightFrontDown = 1,
    leftBackDown = 2,
    rightBackUp = 3,
};

/// The capsule of raw value 0 ... 3; none for any other.
std::optional<AmbiAFormatCapsule> ambiAFormatCapsuleFromRaw(int raw);

struct AmbiSpeaker {
    double azimuth = 0.0;
    double elevation = 0.0;
    friend bool operator==(const AmbiSpeaker&, const AmbiSpeaker&) = default;
};

/// Loudspeaker layouts in the order they are fed; `rotation` is added to
/// every azimuth.
struct AmbiSpeakerLayout {
    /// 4 at rotation + k pi/2, level.
    static std::vector<AmbiSpeaker> square(double rotation = 0.0);
    /// 6 at rotation + k pi/3, level.
    static std::vector<AmbiSpeaker> hexagon(double rotation = 0.0);
    /// 8 at rotation + k pi/4, level.
    static std::vector<AmbiSpeaker> octagon(double rotation = 0.0);
    /// The square at +elevation, then again at -elevation (8).
    static std::vector<AmbiSpeaker> cube(double elevation, double rotation = 0.0);
    /// The hexagon at +elevation, then at -elevation (12).
    static std::vector<AmbiSpeaker> hexagonalPrism(double elevation, double rotation = 0.0);
    /// The octagon at +elevation, then at -elevation (16).
    static std::vector<AmbiSpeaker> octagonalPrism(double elevation, double rotation = 0.0);
    /// `ringCount` rings of `speakersPerRing` at rotation + k 2pi/n, from
    /// +elevation down to -elevation in equal steps; one ring lies level.
    /// Fewer than 3 per ring or no ring stops the program.
    static std::vector<AmbiSpeaker> rings(int speakersPerRing, int ringCount, double elevation,
                                          double rotation = 0.0);
};

namespace bformat {

/// W's weight relative to the source.
inline constexpr double wWeight = 0.7071067811865475;

/// A B-format (or A-format) input's four channels, or nulls when the pull
/// does not hold exactly four: the generators then output silence. A pull
/// shorter than `count` stops the program, as every input read does.
inline std::array<const double*, 4> fourChannels(const BlockResult& pulled, int count) {
    if (pulled.channelCount != 4) return {nullptr, nullptr, nullptr, nullptr};
    platform::precondition(pulled.length >= count, "B-format input: a pull shorter than the count");
    return {pulled.channel(0), pulled.channel(1), pulled.channel(2), pulled.channel(3)};
}

/// Stops the program unless `input` is a generator of four channels.
void checkFourChannels(const std::shared_ptr<Generator>& input, const char* who);

/// The matrix that turns A-format into B-format and back (its own inverse):
/// out0 = (c0 + c1 + c2 + c3)/2, out1 = (c0 + c1 - c2 - c3)/2,
/// out2 = (c0 - c1 + c2 - c3)/2, out3 = (c0 - c1 - c2 + c3)/2.
void tetrahedralMatrix(const std::array<const double*, 4>& in, const std::array<double*, 4>& out, int count);

/// One block of AmbiAToB or AmbiBToA (the same matrix either way): `pulled`
/// through tetrahedralMatrix into `out`, or silence when it is not four channels.
void tetrahedralBlock(const BlockResult& pulled, const std::array<double*, 4>& out, int count);

}  // namespace bformat

}  // namespace brellin
