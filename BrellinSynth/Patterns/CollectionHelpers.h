#pragma once
// Helpers over any random-access collection for code that sequences values:
// random and weighted choice, wrapped, clamped and folded indexing,
// interpolation, running sums and differences. The forms that take `rng`
// advance the caller's xorshift state exactly as the random engines do and use
// it as given (a state of 0 stays 0); the forms without it draw from a
// thread-local system source. Element-wise arithmetic between a vector and a
// single value lives in `brellin::valueops`, to opt in to.
#include "BrellinSynth/Random/BrellinRandom.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <type_traits>
#include <vector>

namespace brellin {

namespace collectiondetail {

template <class R>
using Element = std::ranges::range_value_t<R>;

/// The unit value of one xorshift step, through the bipolar form and back in
/// exactly this order, so a choice matches one made with the same state elsewhere.
inline double chooseDraw(std::uint64_t& rng) noexcept {
    rng = BrellinRandom::step(rng);
    const double u = BrellinRandom::unitOf(rng);
    return ((u * 2.0) - 1.0 + 1.0) * 0.5;
}

/// A uniform index below `count` (above 0) from the calling thread's system source.
std::size_t systemIndexBelow(std::size_t count);
/// A uniform draw in [0, total) from the calling thread's system source.
double systemDrawBelow(double total);

/// The total of the weights above 0; NaN when any weight is NaN.
inline double positiveTotal(const std::vector<double>& weights) noexcept {
    double total = 0.0;
    for (double w : weights) total += (w > 0.0 || std::isnan(w)) ? w : 0.0;
    return total;
}

template <class R>
std::optional<Element<R>> weightedPick(const R& values, const std::vector<double>& weights, double r) {
    const auto count = static_cast<std::size_t>(std::ranges::size(values));
    double cumulative = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (weights[i] > 0.0) cumulative += weights[i];
        if (cumulative > r) return std::ranges::begin(values)[i];
    }
    return std::ranges::begin(values)[count - 1];
}

template <class R>
bool weightsUsable(const R& values, const std::vector<double>& weights, double& total) {
    const auto count = static_cast<std::size_t>(std::ranges::size(values));
    if (count == 0 || weights.size() != count) return false;
    total = positiveTotal(weights);
    return total > 0.0;
}

}  // namespace collectiondetail

/// One element drawn with the caller's state; none, with the state untouched, when empty.
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> choose(const R& values, std::uint64_t& rng) {
    const auto count = static_cast<std::size_t>(std::ranges::size(values));
    if (count == 0) return std::nullopt;
    const double v = collectiondetail::chooseDraw(rng);
    const auto truncated = static_cast<std::size_t>(static_cast<double>(count) * v);
    return std::ranges::begin(values)[std::min(count - 1, truncated)];
}

/// One element drawn from the system source; none when empty.
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> choose(const R& values) {
    const auto count = static_cast<std::size_t>(std::ranges::size(values));
    if (count == 0) return std::nullopt;
    return std::ranges::begin(values)[collectiondetail::systemIndexBelow(count)];
}

/// An element chosen in proportion to its weight, weights of 0 and below
/// counting as 0. None, without a draw, when the collection is empty, the
/// weights are not one per element, or their total is not above 0 (NaN included).
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> wchoose(const R& values, const std::vector<double>& weights,
                                                    std::uint64_t& rng) {
    double total = 0.0;
    if (!collectiondetail::weightsUsable(values, weights, total)) return std::nullopt;
    return collectiondetail::weightedPick(values, weights, collectiondetail::chooseDraw(rng) * total);
}

template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> wchoose(const R& values, const std::vector<double>& weights) {
    double total = 0.0;
    if (!collectiondetail::weightsUsable(values, weights, total)) return std::nullopt;
    return collectiondetail::weightedPick(values, weights, collectiondetail::systemDrawBelow(total));
}

/// The element at `index` modulo the count, negative indices counting back from the end.
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> wrapAt(const R& values, std::int64_t index) {
    const auto n = static_cast<std::int64_t>(std::ranges::size(values));
    if (n == 0) return std::nullopt;
    return std::ranges::begin(values)[((index % n) + n) % n];
}

/// The element at `index` clamped to the collection.
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> clipAt(const R& values, std::int64_t index) {
    const auto n = static_cast<std::int64_t>(std::ranges::size(values));
    if (n == 0) return std::nullopt;
    return std::ranges::begin(values)[std::clamp<std::int64_t>(index, 0, n - 1)];
}

/// The element at `index` reflected back and forth over the collection:
/// for four elements 0 1 2 3 2 1 0 1 ..., negative indices continuing backwards.
template <std::ranges::random_access_range R>
std::optional<collectiondetail::Element<R>> foldAt(const R& values, std::int64_t index) {
    const auto n = static_cast<std::int64_t>(std::ranges::size(values));
    if (n == 0) return std::nullopt;
    if (n == 1) return std::ranges::begin(values)[0];
    const std::int64_t period = 2 * n - 2;
    std::int64_t k = ((index % period) + period) % period;
    if (k >= n) k = period - k;
    return std::ranges::begin(values)[k];
}

/// Linear interpolation at a fractional position, held at both ends. The
/// position must not be NaN.
template <std::ranges::random_access_range R>
std::optional<double> interpolateAt(const R& values, double position) {
    platform::precondition(!std::isnan(position), "interpolateAt: the position must not be NaN");
    const auto n = static_cast<std::int64_t>(std::ranges::size(values));
    if (n == 0) return std::nullopt;
    const auto at = [&](std::int64_t i) { return static_cast<double>(std::ranges::begin(values)[i]); };
    if (position <= 0.0) return at(0);
    if (position >= static_cast<double>(n - 1)) return at(n - 1);
    const auto i = static_cast<std::int64_t>(position);
    const double f = position - static_cast<double>(i);
    const double a = at(i);
    const double b = at(i + 1);
    return (b - a) * f + a;
}

/// Running sums from zero: element i is the sum of elements 0 ... i.
template <std::ranges::random_access_range R>
std::vector<collectiondetail::Element<R>> integrate(const R& values) {
    std::vector<collectiondetail::Element<R>> result;
    result.reserve(static_cast<std::size_t>(std::ranges::size(values)));
    collectiondetail::Element<R> sum{};
    for (const auto& v : values) {
        sum = sum + v;
        result.push_back(sum);
    }
    return result;
}

/// Neighbour differences: element i is element i + 1 minus element i; empty
/// below two elements.
template <std::ranges::random_access_range R>
std::vector<collectiondetail::Element<R>> differentiate(const R& values) {
    std::vector<collectiondetail::Element<R>> result;
    const auto n = static_cast<std::size_t>(std::ranges::size(values));
    if (n < 2) return result;
    result.reserve(n - 1);
    const auto first = std::ranges::begin(values);
    for (std::size_t i = 0; i + 1 < n; ++i) result.push_back(first[i + 1] - first[i]);
    return result;
}

/// Every element over the sum when the sum is not 0 (a NaN sum included);
/// unchanged when it is 0.
template <std::ranges::random_access_range R>
std::vector<double> normalizeSum(const R& values) {
    double sum = 0.0;
    for (double v : values) sum += v;
    std::vector<double> result(std::ranges::begin(values), std::ranges::end(values));
    if (sum != 0.0)
        for (double& v : result) v = v / sum;
    return result;
}

/// Element-wise arithmetic between a vector and one value, in both orders:
/// [1, 2] - 10 is [-9, -8] and 10 - [1, 2] is [9, 8].
namespace valueops {

namespace detail {
template <class T, class Op>
std::vector<T> each(const std::vector<T>& values, Op op) {
    std::vector<T> result;
    result.reserve(values.size());
    for (const T& v : values) result.push_back(op(v));
    return result;
}
}  // namespace detail

template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator+(const std::vector<T>& values, std::type_identity_t<T> x) {
    return detail::each(values, [x](T v) { return static_cast<T>(v + x); });
}
template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator+(std::type_identity_t<T> x, const std::vector<T>& values) {
    return detail::each(values, [x](T v) { return static_cast<T>(x + v); });
}
template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator-(const std::vector<T>& values, std::type_identity_t<T> x) {
    return detail::each(values, [x](T v) { return static_cast<T>(v - x); });
}
template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator-(std::type_identity_t<T> x, const std::vector<T>& values) {
    return detail::each(values, [x](T v) { return static_cast<T>(x - v); });
}
template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator*(const std::vector<T>& values, std::type_identity_t<T> x) {
    return detail::each(values, [x](T v) { return static_cast<T>(v * x); });
}
template <class T>
    requires std::is_arithmetic_v<T>
std::vector<T> operator*(std::type_identity_t<T> x, const std::vector<T>& values) {
    return detail::each(values, [x](T v) { return static_cast<T>(x * v); });
}
template <std::floating_point T>
std::vector<T> operator/(const std::vector<T>& values, std::type_identity_t<T> x) {
    return detail::each(values, [x](T v) { return v / x; });
}
template <std::floating_point T>
std::vector<T> operator/(std::type_identity_t<T> x, const std::vector<T>& values) {
    return detail::each(values, [x](T v) { return x / v; });
}

}  // namespace valueops

}  // namespace brellin
