#pragma once
// The shape of one envelope segment as a user writes it: one of the named
// shapes, or `custom` with a curvature parameter. A plain number written where
// a curve is expected means `custom` with that number.
#include <cstdint>

namespace brellin {

class EnvelopeCurve {
public:
    /// The case positions double as the codes an envelope packet carries, so
    /// the order here is fixed: the named shapes 0 ... 7, then `custom` 8.
    enum class Case : std::uint8_t { lin, exponential, sine, welch, step, hold, squared, cubed, custom };

    static const EnvelopeCurve lin;
    static const EnvelopeCurve exponential;
    static const EnvelopeCurve sine;
    static const EnvelopeCurve welch;
    static const EnvelopeCurve step;
    static const EnvelopeCurve hold;
    static const EnvelopeCurve squared;
    static const EnvelopeCurve cubed;

    static constexpr EnvelopeCurve custom(double parameter) { return EnvelopeCurve(parameter); }
    /// The named shape for a case; `Case::custom` gives `custom` 0.
    static constexpr EnvelopeCurve named(Case curveCase) { return EnvelopeCurve(curveCase); }

    /// Deliberately implicit: `{0.5, -4.0}` reads as two custom curves.
    constexpr EnvelopeCurve(double customParameter) : _case(Case::custom), _parameter(customParameter) {}

    constexpr Case curveCase() const { return _case; }
    constexpr bool isCustom() const { return _case == Case::custom; }
    /// The custom parameter; 0 for the named shapes.
    constexpr double parameter() const { return _parameter; }

    // Named shapes always carry parameter 0, so field-wise equality is
    // "same named case, or both custom with equal parameters".
    friend constexpr bool operator==(const EnvelopeCurve&, const EnvelopeCurve&) = default;

private:
    constexpr explicit EnvelopeCurve(Case curveCase) : _case(curveCase), _parameter(0.0) {}

    Case _case;
    double _parameter;
};

inline constexpr EnvelopeCurve EnvelopeCurve::lin{Case::lin};
inline constexpr EnvelopeCurve EnvelopeCurve::exponential{Case::exponential};
inline constexpr EnvelopeCurve EnvelopeCurve::sine{Case::sine};
inline constexpr EnvelopeCurve EnvelopeCurve::welch{Case::welch};
inline constexpr EnvelopeCurve EnvelopeCurve::step{Case::step};
inline constexpr EnvelopeCurve EnvelopeCurve::hold{Case::hold};
inline constexpr EnvelopeCurve EnvelopeCurve::squared{Case::squared};
inline constexpr EnvelopeCurve EnvelopeCurve::cubed{Case::cubed};

}  // namespace brellin
