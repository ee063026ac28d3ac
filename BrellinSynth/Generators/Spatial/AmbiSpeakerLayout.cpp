/*
 * Builds loudspeaker direction lists and holds the input check and the matrix for four-channel
 * signals. The named layouts all come down to ring, directly or stacked by prism or rings, so the
 * order of their speakers is set there. tetrahedralBlock checks a pulled block and either clears
 * the output or runs tetrahedralMatrix on it.
 */
#include "BrellinSynth/Generators/Spatial/AmbiSpeakerLayout.h"

#include "Platform/Precondition.h"
#include "Platform/Vector.h"

#include <string>

namespace brellin {

namespace {

constexpr double pi = 3.141592653589793;

std::vector<AmbiSpeaker> ring(int n, double elevation, double rotation) {
    std::vector<AmbiSpeaker> speakers;
    speakers.reserve(static_cast<std::size_t>(n));
    // Azimuths are not wrapped: a square at rotation 0 holds 0, pi/2, pi and 3pi/2.
    for (int k = 0; k < n; ++k) speakers.push_back({rotation + k * (2.0 * pi / n), elevation});
    return speakers;
}

// The upper ring comes first, so speakers k and k + n share an azimuth. An elevation of 0 lists
// each position twice.
std::vector<AmbiSpeaker> prism(int n, double elevation, double rotation) {
    std::vector<AmbiSpeaker> speakers = ring(n, elevation, rotation);
    const std::vector<AmbiSpeaker> lower = ring(n, -elevation, rotation);
    speakers.insert(speakers.end(), lower.begin(), lower.end());
    return speakers;
}

}  // namespace

std::optional<AmbiAFormatCapsule> ambiAFormatCapsuleFromRaw(int raw) {
    // The cast alone would accept any int and yield a value that names no capsule, so the range is
    // tested first.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<AmbiAFormatCapsule>(raw);
}

std::vector<AmbiSpeaker> AmbiSpeakerLayout::square(double rotation) { return ring(4, 0.0, rotation); }
std::vector<AmbiSpeaker> AmbiSpeakerLayout::hexagon(double rotation) { return ring(6, 0.0, rotation); }
std::vector<AmbiSpeaker> AmbiSpeakerLayout::octagon(double rotation) { return ring(8, 0.0, rotation); }

std::vector<AmbiSpeaker> AmbiSpeakerLayout::cube(double elevation, double rotation) {
    return prism(4, elevation, rotation);
}
std::vector<AmbiSpeaker> AmbiSpeakerLayout::hexagonalPrism(double elevation, double rotation) {
    return prism(6, elevation, rotation);
}
std::vector<AmbiSpeaker> AmbiSpeakerLayout::octagonalPrism(double elevation, double rotation) {
    return prism(8, elevation, rotation);
}

std::vector<AmbiSpeaker> AmbiSpeakerLayout::rings(int speakersPerRing, int ringCount, double elevation,
                                                  double rotation) {
    platform::precondition(speakersPerRing >= 3 && ringCount >= 1,
                           "AmbiSpeakerLayout::rings: fewer than 3 loudspeakers per ring, or no ring");
    std::vector<AmbiSpeaker> speakers;
    for (int j = 0; j < ringCount; ++j) {
        // A single ring is handled apart because the step would divide by zero. With three rings
        // and elevation 0.6 the step is 0.6, giving 0.6, 0 and -0.6.
        const double e = ringCount == 1 ? 0.0 : elevation - j * (2.0 * elevation / (ringCount - 1));
        const std::vector<AmbiSpeaker> one = ring(speakersPerRing, e, rotation);
        speakers.insert(speakers.end(), one.begin(), one.end());
    }
    return speakers;
}

namespace bformat {

void checkFourChannels(const std::shared_ptr<Generator>& input, const char* who) {
    // The null test must come first, as the channel count is asked of the generator itself.
    if (input == nullptr || input->outputChannelCount() != 4) [[unlikely]]
        platform::preconditionFailure(std::string(who) + ": the input must be a generator of 4 channels");
}

// The __restrict pointers promise that no input overlaps an output, so the matrix must not be run
// in place.
void tetrahedralMatrix(const std::array<const double*, 4>& in, const std::array<double*, 4>& out, int count) {
    const double* __restrict c0 = in[0];
    const double* __restrict c1 = in[1];
    const double* __restrict c2 = in[2];
    const double* __restrict c3 = in[3];
    for (int i = 0; i < count; ++i) {
        const double a = c0[i], b = c1[i], c = c2[i], d = c3[i];
        // The factor 0.5 makes the matrix undo itself: 1, 0, 0, 0 becomes 0.5 in all four
        // channels, and a second pass gives 1, 0, 0, 0 again.
        out[0][i] = (a + b + c + d) * 0.5;
        out[1][i] = (a + b - c - d) * 0.5;
        out[2][i] = (a - b + c - d) * 0.5;
        out[3][i] = (a - b - c + d) * 0.5;
    }
}

// A pull of four channels but fewer than count samples stops the program inside fourChannels; only
// a wrong channel count leads to silence.
void tetrahedralBlock(const BlockResult& pulled, const std::array<double*, 4>& out, int count) {
    const std::array<const double*, 4> in = fourChannels(pulled, count);
    if (in[0] == nullptr) {
        for (double* channel : out) platform::vec::clear(channel, count);
    } else {
        tetrahedralMatrix(in, out, count);
    }
}

}  // namespace bformat

}  // namespace brellin
