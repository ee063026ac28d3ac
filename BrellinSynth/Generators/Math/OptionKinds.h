#pragma once
// Option values that generators and buffer fills take at construction. They
// carry no behaviour: the code that takes one decides what each case means.
//
// Window and waveshape kinds are deliberately neither comparable nor hashable:
// their double payloads make equality a question no caller needs answered.
// A range curve compares its payloads as doubles (so a NaN payload equals
// nothing, and 0 equals -0) but has no hash: no caller keys a table by one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brellin {

/// How a table is read between its samples; the case index is the position.
enum class TableInterpolation : std::uint8_t {
    none,    ///< the sample at the position rounded down
    linear,  ///< between the two neighbouring samples
    cubic,   ///< Catmull-Rom through the sample before, the one at and the two after the position
};

/// The band-limited waveform a buffer fill draws.
enum class BandLimitedWaveformKind : std::uint8_t { sawtooth, square, triangle };

/// The analysis window a buffer fill draws.
class WindowKind {
public:
    enum class Case : std::uint8_t { kaiser, rectangular, hann, hamming, blackmanHarris, nuttall, flatTop, bartlettHann };

    /// Kaiser window with shape parameter `beta` (at least 0).
    static constexpr WindowKind kaiser(double beta) { return WindowKind(Case::kaiser, beta); }
    static constexpr WindowKind rectangular() { return WindowKind(Case::rectangular, 0.0); }
    static constexpr WindowKind hann() { return WindowKind(Case::hann, 0.0); }
    static constexpr WindowKind hamming() { return WindowKind(Case::hamming, 0.0); }
    /// Four-term Blackman-Harris.
    static constexpr WindowKind blackmanHarris() { return WindowKind(Case::blackmanHarris, 0.0); }
    /// Four-term Nuttall.
    static constexpr WindowKind nuttall() { return WindowKind(Case::nuttall, 0.0); }
    /// Five-term flat top.
    static constexpr WindowKind flatTop() { return WindowKind(Case::flatTop, 0.0); }
    static constexpr WindowKind bartlettHann() { return WindowKind(Case::bartlettHann, 0.0); }

    constexpr Case kind() const { return _case; }
    /// The Kaiser shape parameter; 0 for every other case.
    constexpr double beta() const { return _beta; }

    friend bool operator==(const WindowKind&, const WindowKind&) = delete;

private:
    constexpr WindowKind(Case c, double beta) : _case(c), _beta(beta) {}

    Case _case;
    double _beta;
};

/// The transfer curve a waveshaping-table fill draws over the input range -1 ... 1.
class WaveshapeKind {
public:
    enum class Case : std::uint8_t { asymmetric, staircase, hardClip, softClip, foldback };

    /// The identity inside ±knee (0 < knee <= 1), a tanh-rounded approach to ±1 beyond.
    static constexpr WaveshapeKind asymmetric(double knee) { return WaveshapeKind(Case::asymmetric, knee, 0); }
    /// The input quantised to `steps` (at least 2) evenly spaced levels.
    static constexpr WaveshapeKind staircase(std::int64_t steps) { return WaveshapeKind(Case::staircase, 0.0, steps); }
    static constexpr WaveshapeKind hardClip() { return WaveshapeKind(Case::hardClip, 0.0, 0); }
    static constexpr WaveshapeKind softClip() { return WaveshapeKind(Case::softClip, 0.0, 0); }
    static constexpr WaveshapeKind foldback() { return WaveshapeKind(Case::foldback, 0.0, 0); }

    constexpr Case kind() const { return _case; }
    /// The knee of `asymmetric`; 0 for every other case.
    constexpr double knee() const { return _knee; }
    /// The step count of `staircase`; 0 for every other case.
    constexpr std::int64_t steps() const { return _steps; }

    friend bool operator==(const WaveshapeKind&, const WaveshapeKind&) = delete;

private:
    constexpr WaveshapeKind(Case c, double knee, std::int64_t steps) : _case(c), _knee(knee), _steps(steps) {}

    Case _case;
    double _knee;
    std::int64_t _steps;
};

/// The law along which a range mapper moves from its low to its high value.
class RangeCurve {
public:
    enum class Case : std::uint8_t { power, curve, linear, exponential };

    /// The position raised to the power `exponent`.
    static constexpr RangeCurve power(double exponent) { return RangeCurve(Case::power, exponent); }
    /// An exponential bend of strength `curvature`; below 0.0001 in magnitude it is straight.
    static constexpr RangeCurve curve(double curvature) { return RangeCurve(Case::curve, curvature); }
    static constexpr RangeCurve linear() { return RangeCurve(Case::linear, 0.0); }
    /// Geometric from low to high.
    static constexpr RangeCurve exponential() { return RangeCurve(Case::exponential, 0.0); }

    constexpr Case kind() const { return _case; }
    /// The exponent of `power` or the curvature of `curve`; 0 for the others.
    constexpr double payload() const { return _payload; }

    /// Same case and, where there is a payload, payloads equal as doubles.
    friend constexpr bool operator==(const RangeCurve& a, const RangeCurve& b) {
        if (a._case != b._case) return false;
        return (a._case != Case::power && a._case != Case::curve) || a._payload == b._payload;
    }

private:
    constexpr RangeCurve(Case c, double payload) : _case(c), _payload(payload) {}

    Case _case;
    double _payload;
};

/// The amplifier circuit a tone stack models. The case index is the tone
/// stack's column of component values; the raw value is the saved spelling.
enum class ToneStackModel : std::uint8_t { fender, marshall, vox, mesa, soldano };

/// Every model, in index order.
inline constexpr std::array<ToneStackModel, 5> allToneStackModels{
    ToneStackModel::fender, ToneStackModel::marshall, ToneStackModel::vox, ToneStackModel::mesa,
    ToneStackModel::soldano};

/// "fender", "marshall", "vox", "mesa" or "soldano".
constexpr std::string_view rawValue(ToneStackModel model) {
    constexpr std::array<std::string_view, 5> raw{"fender", "marshall", "vox", "mesa", "soldano"};
    return raw[static_cast<std::size_t>(model)];
}

/// The raw value with its first letter in capitals: "Fender" ... "Soldano".
constexpr std::string_view displayName(ToneStackModel model) {
    constexpr std::array<std::string_view, 5> names{"Fender", "Marshall", "Vox", "Mesa", "Soldano"};
    return names[static_cast<std::size_t>(model)];
}

/// The model whose raw value is exactly `raw` (case-sensitive, untrimmed); none otherwise.
constexpr std::optional<ToneStackModel> toneStackModel(std::string_view raw) {
    for (ToneStackModel model : allToneStackModels)
        if (rawValue(model) == raw) return model;
    return std::nullopt;
}

}  // namespace brellin

/// A model hashes as its raw value, so equal models hash equally by construction.
template <>
struct std::hash<brellin::ToneStackModel> {
    std::size_t operator()(brellin::ToneStackModel model) const noexcept {
        return std::hash<std::string_view>{}(brellin::rawValue(model));
    }
};
