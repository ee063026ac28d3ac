#pragma once
// The checks of how an amp model sounds, shared by every family: checks a
// family calls over its own models (harmonics, latency, bounds at the
// corners of its controls, a switched shelf, a control's effect on the whole
// amp, the tremolo's gain), and suites that hold for every model,
// instantiated by each family over its own names, as the kinds table is:
//
//   INSTANTIATE_TEST_SUITE_P(Boutique, AmpSoundTest, ::testing::Values("Boutique Lead", ...), ampSoundTestName);
//
// and of what one of its voicing controls does to a quiet signal, against the
// cookbook design the control is meant to be:
//
//   INSTANTIATE_TEST_SUITE_P(Boutique, AmpVoicingTest, ::testing::ValuesIn(boutiqueVoicings), ampVoicingTestName);
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"
#include "tests/BrellinFuzzmoor/Pedals/Amps/AmpRender.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

class AmpSoundTest : public ::testing::TestWithParam<std::string> {};

std::string ampSoundTestName(const ::testing::TestParamInfo<std::string>& info);

/// |H(e^jw)| of a biquad.
double biquadMagnitude(const brellin::BiquadCoeffs& c, double frequency, double sampleRate = 48000.0);

/// What `hook` does to each tone, in dB, measured once the filters settled.
/// The tones sit on a 10 Hz grid so that 4800 samples hold whole periods.
std::vector<double> hookResponseDb(AmpVoicePedal& pedal, const Hook& hook, const std::vector<double>& tones);

/// The model's input shaping with the switch labelled `label` on follows the
/// cookbook high shelf of `gainDb`; off, it leaves the input as it came.
void expectSwitchedInputShelf(const std::string& model, const std::string& label, double freqHz, double gainDb,
                              double slope);

/// The model's onboard effects on a steady 0.5 with the tremolo's controls
/// set: its gain, sample by sample.
std::vector<double> tremoloGain(const std::string& model, const std::vector<std::pair<std::string, double>>& controls,
                                int blocks);

/// A tremolo's gain over a second or more swings between `lowest` and 1 as a
/// sine of amplitude intensity / 2 at `speedHz` and no other rate; where
/// `lowest` is 1, it holds exactly 1 throughout.
void expectTremoloSwing(const std::vector<double>& gain, double speedHz, double intensity, double lowest);

/// Through the whole chain at -50 dBFS, Gain 1 and no cabinet, where every
/// stage is linear: moving the control labelled `label` from `from` to `to`
/// changes each tone by the ratio of the two cookbook responses, and nothing
/// else.
void expectVoicingRatio(const std::string& model, const std::string& label, double from, double to,
                        const brellin::BiquadCoeffs& before, const brellin::BiquadCoeffs& after);

/// An impulse comes out of the wet graph after one convolution partition of
/// exact zeros with the model's own cabinet, and at once with none; the
/// oversampled stages' half-band filters lead in over a few samples.
void expectACabinetsPartitionOfLatencyAndNoneWithout(const std::string& model);

/// A symmetric 120 Hz wave (each second half-period the first's negation)
/// carries no even harmonic; the model's biased stages make one.
void expectASecondHarmonicFromASymmetricWave(const std::string& model);

struct CornerOptions {
    /// The cabinet it plays through beside none: the model's own when empty.
    std::optional<double> cabinet;
    /// How loud it still is with every control at its lower end.
    double softestAtMinimum = 0.1;
};

/// A loud two-tone input stays finite and within full scale at the model's
/// defaults and with every control at its lower or upper end (each switch at
/// its last option), with a cabinet and with none; and it sounds.
void expectBoundedAtEveryCorner(const std::string& model, const CornerOptions& options = {});

struct AmpVoicingRow {
    std::string name;
    /// The control turned, by label.
    std::string label;
    double from = 0.0;
    double to = 1.0;
    /// What turning it from `from` to `to` is meant to add at 48 kHz: the
    /// design at `to` over the design at `from`.
    brellin::BiquadCoeffs fromDesign;
    brellin::BiquadCoeffs toDesign;
};

inline void PrintTo(const AmpVoicingRow& row, std::ostream* out) { *out << row.name << " " << row.label; }

class AmpVoicingTest : public ::testing::TestWithParam<AmpVoicingRow> {};

std::string ampVoicingTestName(const ::testing::TestParamInfo<AmpVoicingRow>& info);

/// A model with a "Channel" switch (Clean 0, Lead 1) and a "Drive" dial for
/// its Lead channel's second triode, biased 0.15.
class AmpChannelTest : public ::testing::TestWithParam<std::string> {};

/// The drive each power-amp half gets with "Master" at `master` (the model's
/// own initial value when empty).
struct AmpMasterRow {
    std::string name;
    std::optional<double> master;
    double drive = 0.0;
};

inline void PrintTo(const AmpMasterRow& row, std::ostream* out) {
    *out << row.name << " master " << (row.master ? std::to_string(*row.master) : "initial");
}

class AmpMasterTest : public ::testing::TestWithParam<AmpMasterRow> {};

std::string ampMasterTestName(const ::testing::TestParamInfo<AmpMasterRow>& info);

}  // namespace fuzzmoor::test
