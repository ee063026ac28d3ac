#pragma once
// Option values that buffer fills take at construction. They carry no
// behaviour: the fill that takes one decides what each case draws.
//
// Window and waveshape kinds are deliberately neither comparable nor hashable:
// their double payloads make equality a question no caller needs answered.
#include <cstdint>

namespace brellin {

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

}  // namespace brellin
