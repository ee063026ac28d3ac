#pragma once
// Checks of how an amp model sounds that hold for every model, instantiated
// by each family over its own names, as the kinds table is:
//
//   INSTANTIATE_TEST_SUITE_P(Boutique, AmpSoundTest, ::testing::Values("Boutique Lead", ...), ampSoundTestName);
//
// and of what one of its voicing controls does to a quiet signal, against the
// cookbook design the control is meant to be:
//
//   INSTANTIATE_TEST_SUITE_P(Boutique, AmpVoicingTest, ::testing::ValuesIn(boutiqueVoicings), ampVoicingTestName);
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace fuzzmoor::test {

class AmpSoundTest : public ::testing::TestWithParam<std::string> {};

std::string ampSoundTestName(const ::testing::TestParamInfo<std::string>& info);

/// |H(e^jw)| of a biquad.
double biquadMagnitude(const brellin::BiquadCoeffs& c, double frequency, double sampleRate);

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
