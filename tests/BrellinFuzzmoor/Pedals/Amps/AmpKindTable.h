#pragma once
// One table row per amp model: its name, texts, controls and initial values,
// checked against what the registry makes. Each family's tests instantiate
// the checks over their own rows:
//
//   const AmpKindRow boutiqueKinds[] = {{.name = "Boutique Clean", ...}, ...};
//   INSTANTIATE_TEST_SUITE_P(Boutique, AmpKindTest, ::testing::ValuesIn(boutiqueKinds), ampKindTestName);
#include "BrellinFuzzmoor/Pedals/Amps/AmpVoicePedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

struct KnobRow {
    std::string label;
    PedalRange range;
};

struct SwitchRow {
    std::string label;
    std::vector<std::pair<std::string, double>> options;
    bool rebuilds = false;
};

struct AmpKindRow {
    std::string name;
    std::string summary;
    brellin::ToneStackModel toneStack;
    /// After Gain, Bass, Mid and Treble.
    std::vector<KnobRow> signatureKnobs;
    std::vector<SwitchRow> switches;
    std::vector<KnobRow> sliders;
    int powerAmpOversample;
    /// Every live parameter after the shared stage's, in registration (saved)
    /// order, with its initial value.
    std::vector<std::pair<std::string, double>> initial;
    /// `widener` only for the stereo amp.
    PedalChannelKind channelKind = PedalChannelKind::mono;
};

/// A failing row names its model, not its bytes.
inline void PrintTo(const AmpKindRow& row, std::ostream* out) { *out << row.name; }

/// "Off" 0, "On" 1: the plain switch.
extern const std::vector<std::pair<std::string, double>> offOn;

/// Makes the model by its name through the registry, at 48 kHz.
std::shared_ptr<AmpVoicePedal> makeAmp(const std::string& name);

class AmpKindTest : public ::testing::TestWithParam<AmpKindRow> {};

/// The row's name with only its letters and digits, as a test name.
std::string ampKindTestName(const ::testing::TestParamInfo<AmpKindRow>& info);

}  // namespace fuzzmoor::test
