#pragma once
// Spectral measurements the modulation pedals' tests take of what a board
// rendered: a tone's amplitude over whole periods, the frequency a line sits
// at, and a system's magnitude response estimated from white noise in and out.
#include <cstddef>
#include <vector>

namespace fuzzmoor::test {

/// The amplitude of the `frequency` component of signal[start, start + length),
/// which must span whole periods of it.
double toneAmplitude(const std::vector<float>& signal, double frequency, std::size_t start, std::size_t length);

/// Where the strongest line between `lowest` and `highest` Hz sits in
/// signal[start, start + length), Hann-windowed, to a hundredth of a hertz.
double peakFrequency(const std::vector<float>& signal, double lowest, double highest, std::size_t start,
                     std::size_t length);

/// |H(frequency)| of the system that made `out` from `in`, estimated over the
/// `window` samples centred on `centre` as the averaged cross-spectrum over
/// the averaged input power of Hann segments of `segment` samples overlapping
/// by half.
double transferMagnitude(const std::vector<float>& in, const std::vector<float>& out, std::size_t centre,
                         std::size_t window, std::size_t segment, double frequency);

/// The frequency in [lowest, highest] where transferMagnitude is least, on a
/// grid of `steps` steps, then refined about the best.
double notchFrequency(const std::vector<float>& in, const std::vector<float>& out, std::size_t centre,
                      std::size_t window, std::size_t segment, double lowest, double highest, int steps = 200);

}  // namespace fuzzmoor::test
