/*
 * Turns a distribution kind and its parameter into signed random steps. The constructor works out
 * the constants that depend only on the parameter, and `draw` combines them with fresh uniforms
 * from the caller's random state. Kinds consume different numbers of uniforms, so changing the
 * kind also shifts what later draws on the same state see.
 */
#include "BrellinSynth/Generators/Stochastic/GendyDraw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brellin {

namespace {

constexpr double e = BrellinRandom::tiny;
constexpr double pi = std::numbers::pi;
constexpr double split = 0.7;
// 1 - 0.7 as doubles compute it, 0.30000000000000004: the table is written
// against that value, not against 0.3.
constexpr double rest = 1.0 - split;

/// One step whose new state has its top bit set: a negative step.
bool negativeDraw(BrellinRandom& random) noexcept {
    // The value is dropped: only the advance matters, since the sign comes from the new state's
    // top bit.
    random.unit();
    return (random.state() >> 63) != 0;
}

double signedBy(bool negative, double magnitude) noexcept { return negative ? -magnitude : magnitude; }

}  // namespace

GendyStep::GendyStep(DistributionKind kind, double param) noexcept
    : _kind(kind), _a(std::fabs(param) == 0.0 ? e : std::fabs(param)) {
    const double a = _a;
    switch (kind) {
        case DistributionKind::expRand: {
            // A parameter and its reciprocal give the same band: 4 and 0.25 both give lo = 0.25
            // and a ratio of 16, so magnitudes run from 0.25 to 4.
            const double lo = std::max(std::min(a, 1.0 / a), e);
            const double hi = std::max(std::max(a, 1.0 / a), e);
            _first = lo;
            _second = hi / lo;
            break;
        }
        case DistributionKind::exponential: _first = std::max(1.0 / a, e); break;
        case DistributionKind::alaplace:
            _first = a / split;
            _second = a / rest;
            break;
        // The arcsine spans -pi/2 ... pi/2, so dividing by pi makes a parameter of 1 give steps
        // within -0.5 ... 0.5.
        case DistributionKind::hcos: _first = std::fabs(param) <= e ? 0.0 : std::fabs(param) / pi; break;
        case DistributionKind::poisson:
            _first = BrellinRandom::poissonLimit(a);
            // With a parameter of 8 a draw of 6 becomes 0.75; below 1 the draw is not divided.
            _second = std::max(1.0, a);
            break;
        case DistributionKind::betaRand: _first = std::max(a, 0.000001); break;
        default: break;
    }
}

double GendyStep::draw(BrellinRandom& random) const noexcept {
    const double a = _a;
    switch (_kind) {
        case DistributionKind::uniform: return 2.0 * a * random.unit() - a;
        case DistributionKind::lpRand: {
            // Squaring leans the step toward -a: u = 0.5 gives -a / 2. hpRand is its mirror image.
            const double u = random.unit();
            return 2.0 * a * u * u - a;
        }
        case DistributionKind::hpRand: {
            const double u = random.unit();
            return a - 2.0 * a * u * u;
        }
        case DistributionKind::meanRand: {
            // Separate statements fix which uniform is taken first; C++ leaves the order open
            // within one expression. The sign draws below are named first for the same reason.
            const double u1 = random.unit();
            const double u2 = random.unit();
            return 2.0 * a * (u1 + u2) / 2.0 - a;
        }
        case DistributionKind::expRand: {
            const bool negative = negativeDraw(random);
            return signedBy(negative, _first * std::pow(_second, std::max(random.unit(), e)));
        }
        case DistributionKind::exponential: {
            const bool negative = negativeDraw(random);
            return signedBy(negative, -std::log(std::max(random.unit(), e)) / _first);
        }
        case DistributionKind::gamma: {
            const bool negative = negativeDraw(random);
            return signedBy(negative, random.gamma(a));
        }
        case DistributionKind::laplace: {
            const double u = random.unit();
            if (u < 0.5) return a * std::log(2.0 * std::max(u, e));
            return -a * std::log(2.0 * std::max(1.0 - u, e));
        }
        case DistributionKind::alaplace: {
            const double u = random.unit();
            // About 70% of the draws are negative. The positive side is rarer but steeper (a / 0.3
            // against a / 0.7), so the two balance around 0, and both reach 0 at the split.
            if (u < split) return _first * std::log(std::max(u / split, e));
            return -_second * std::log(std::max((1.0 - u) / rest, e));
        }
        case DistributionKind::hcos: return std::asin(2.0 * random.unit() - 1.0) * _first;
        case DistributionKind::logistic: {
            const double x = std::min(std::max(random.unit(), e), 1.0);
            return a * std::log(x / (1.0 - x));
        }
        case DistributionKind::poisson: {
            const bool negative = negativeDraw(random);
            return signedBy(negative, random.poissonBelow(_first) / _second);
        }
        case DistributionKind::arcsin: return a * std::sin(pi * random.unit() - pi / 2.0);
        case DistributionKind::betaRand: {
            const double g1 = random.gamma(_first);
            const double g2 = random.gamma(_first);
            // Two equal gammas give 0, and the ratio's ends 0 and 1 give -a and a. The floor on
            // the sum avoids 0 / 0.
            return a * (2.0 * g1 / std::max(g1 + g2, e) - 1.0);
        }
        case DistributionKind::cauchy: {
            const double x = std::min(std::max(random.unit(), e), 1.0);
            return a * std::tan(pi * (x - 0.5));
        }
        case DistributionKind::gauss: {
            const double u1 = random.unit();
            const double u2 = random.unit();
            return a * std::sqrt(-2.0 * std::log(std::max(u1, e))) * std::cos(2.0 * pi * u2);
        }
    }
    // A kind value without a case takes no step and consumes no uniform.
    return 0.0;
}

}  // namespace brellin
