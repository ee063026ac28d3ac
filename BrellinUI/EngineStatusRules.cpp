/*
 * Converts the master volume between gain, decibels and text, and words the sample-rate and error
 * labels. Both decibel directions and the text parser hold to the same two limits, so a typed
 * value can go straight on to the gain conversion. Nothing here keeps state.
 */
#include "BrellinUI/EngineStatusRules.h"

#include "BrellinSynth/Engine/Core/SynthesisEngineConfigError.h"
#include "Platform/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace brellin::ui {

double volumeDbForGain(double gain) {
    if (!std::isfinite(gain) || !(gain > 0.0)) return minimumVolumeDb;
    return std::min(std::max(20.0 * std::log10(gain), minimumVolumeDb), maximumVolumeDb);
}

double gainForVolumeDb(double db) {
    // Negated so that NaN, which fails every comparison, also gives 0. At 12 dB the gain is about
    // 3.98, and higher values send the same.
    if (!(db > minimumVolumeDb)) return 0.0;
    return std::pow(10.0, std::min(db, maximumVolumeDb) / 20.0);
}

std::string volumeText(double db) {
    std::string text = platform::formatFixed(db, 1);
    if (text.empty() || text.front() != '-') text.insert(text.begin(), '+');
    return text;
}

std::optional<double> parseVolumeText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    std::string number(text);
    if (!number.empty() && number.front() == '+') {
        number.erase(0, 1);
    } else if (number.rfind("\u2212", 0) == 0) {
        // The minus sign a typographer writes: read as the one people type.
        number.replace(0, 3, "-");
    }
    if (number.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = number.data() + number.size();
    // The whole text must be used up: "3.5 dB" stops at the space and is refused. The parser takes
    // no leading plus, hence the removal above.
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // "nan" and "inf" are numbers to the parser; no volume can be either.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
    return std::min(std::max(value, minimumVolumeDb), maximumVolumeDb);
}

std::vector<double> sampleRateOptions(double current) {
    std::vector<double> rates{44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
    if (std::isfinite(current) && std::find(rates.begin(), rates.end(), current) == rates.end()) {
        rates.push_back(current);
        std::sort(rates.begin(), rates.end());
    }
    return rates;
}

std::string sampleRateLabel(double rate) {
    const double whole = std::trunc(rate);
    constexpr double limit = 9.0e18;
    // Casting a double outside the integer's range is undefined, so the limit stays just below
    // 2^63, about 9.22e18. Rates past it, infinite or NaN show as 0.
    const long long shown = std::isfinite(whole) && std::fabs(whole) < limit ? static_cast<long long>(whole) : 0;
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, shown);
    return std::string(digits, written.ptr) + " Hz";
}

std::string configErrorText(const SynthesisEngineConfigError& error) {
    if (error.kind() == SynthesisEngineConfigError::Kind::engineIsRunning) return "Config: engineIsRunning";
    return "Config: invalidValue(\"" + error.message() + "\")";
}

}  // namespace brellin::ui
