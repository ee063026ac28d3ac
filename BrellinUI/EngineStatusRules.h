#pragma once
// The engine status panel's rules, apart from any widget: the master volume
// in decibels and back, its text and how typed text is read, the sample-rate
// menu's entries, and the texts of a refused configuration change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brellin {
class SynthesisEngineConfigError;
}

namespace brellin::ui {

inline constexpr double minimumVolumeDb = -90.0;
inline constexpr double maximumVolumeDb = 12.0;

/// The volume a linear gain shows: 20 log10 g held to -90...+12, and -90 for
/// a gain that is 0, negative, infinite or no number.
double volumeDbForGain(double gain);

/// The gain a volume sends: 10^(dB / 20), and exactly 0 at -90 dB and below
/// (or for no number), as silent as the kit's other volume controls.
double gainForVolumeDb(double db);

/// "+3.5", "-90.0", "+0.0": one decimal, the sign always shown, locale-free.
std::string volumeText(double db);

/// What typed volume text means: spaces and tabs trimmed, one leading "+"
/// (or a typographic minus for "-") allowed, then a decimal number and
/// nothing else, held to -90...+12. Nothing for anything else, "nan" and
/// "inf" included.
std::optional<double> parseVolumeText(std::string_view text);

/// 44100, 48000, 88200, 96000, 176400 and 192000 Hz, with `current` added in
/// its sorted place when it is none of them.
std::vector<double> sampleRateOptions(double current);

/// "48000 Hz": the rate truncated to a whole number.
std::string sampleRateLabel(double rate);

/// "Config: " and the error as its kind shows it: `engineIsRunning`, or
/// `invalidValue("<the engine's message>")`.
std::string configErrorText(const SynthesisEngineConfigError& error);

}  // namespace brellin::ui
