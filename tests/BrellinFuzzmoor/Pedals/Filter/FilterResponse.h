#pragma once
// How the filter pedals' tests read where a filter resonates: white noise in,
// the pedal's output out, both cut into Hann-windowed frames and transformed;
// the averaged power of the output over the averaged power of the input, per
// bin, is the filter's power response (dividing by the input's own spectrum
// takes the noise's scatter from bin to bin out of it), and its largest bin,
// refined by a parabola through it and its neighbours in dB, is the peak.
//
//   const std::vector<float> noise = whiteNoise(frames, 1.0);
//   rig.setInput(noise);
//   const auto out = rig.render(blocks, {0})[0];
//   const Resonance peak = resonance(noise, out, {.start = settled});
//   EXPECT_NEAR(peak.frequency, bandpassPeak(938.1, 3.0), 0.01 * ...);
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzmoor::test {

/// `frames` samples uniform in -amplitude ... amplitude, the same for a given seed.
std::vector<float> whiteNoise(std::size_t frames, double amplitude, std::uint64_t seed = 0x2545F4914F6CDD1Dull);

struct ResponseWindow {
    /// The first frame read.
    std::size_t start = 0;
    /// Samples per frame, each Hann-windowed and zero-padded to fftSize.
    int length = 65536;
    /// A power of two, at least `length`.
    int fftSize = 65536;
    /// Frames averaged, one after the other without overlap.
    int averages = 32;
    /// The band the peak is looked for in, Hz.
    double lowestHz = 50.0;
    double highestHz = 10000.0;
    /// When above 0, each bin's powers are summed over the bins within this
    /// many Hz, or a tenth of the bin's frequency if more, before they are
    /// divided: a short frame then gives a steady ratio.
    double smoothingHz = 0.0;
};

struct Resonance {
    double frequency = 0.0;
    /// The response at the peak, as an amplitude ratio.
    double gain = 0.0;
};

/// The peak of out's power over in's, 48 kHz.
Resonance resonance(const std::vector<float>& in, const std::vector<float>& out, const ResponseWindow& window);

/// Where the band-pass of the two-integrator state-variable filter at 48 kHz,
/// with its coefficient 2 sin(pi centre / fs) and damping 1 / q, peaks, and
/// its gain there: from the recursion's exact response.
Resonance bandpassPeak(double centre, double q);

}  // namespace fuzzmoor::test
