/*
 * Each factory builds one engine on the heap through patterndetail::over and returns a Pattern
 * handle that shares it. The factories settle their arguments once, while the values are worked
 * out later, as next() is called on the handle. A source passed in is moved into the new engine as
 * a handle, so a copy the caller kept still refers to the same stream, and reading it also
 * advances the combined pattern. reject, wrap, clip and round have no engine of their own: they
 * hand a lambda to filter or map. The factories are templates, so their bodies stay in this header
 * for callers to instantiate.
 */
#pragma once
// Patterns: value streams built by factories over the pattern engines, read
// one value per next() until they end. Read on the control side, they place
// notes at exact sample times; a pattern of computable values is itself a
// value source.
//
//   auto notes = Pattern<double>::map(Pattern<double>::sequence({60, 64, 67}, -1, 0), midiToHz);
//   auto gates = euclideanRhythm(3, 8, 0);
#include "BrellinSynth/Patterns/ArithmeticPatternEngines.h"
#include "BrellinSynth/Patterns/CombinatorPatternEngines.h"
#include "BrellinSynth/Patterns/PatternHandle.h"
#include "BrellinSynth/Patterns/RandomPatternEngines.h"
#include "BrellinSynth/Patterns/ValuePatternEngines.h"

#include "Platform/Precondition.h"

#include <algorithm>
#include <cmath>

namespace brellin {

/// A rhythm of `steps` beats with `pulses` (clamped to 0 ... steps) spread as
/// evenly as they go, rotated left by `rotation`, looped for ever. No steps:
/// a pattern that gives nothing.
Pattern<bool> euclideanRhythm(std::int64_t pulses, std::int64_t steps, std::int64_t rotation);

/// The transforms behind wrap, clip and round.
double wrapInto(double x, double low, double high) noexcept;
double clipInto(double x, double low, double high) noexcept;
double roundToStep(double x, double step) noexcept;

namespace patterndetail {
// The element type is read off the engine's own next(), so a factory names only the engine and the
// handle type follows: an engine whose next() gives std::optional<double> comes back as
// Pattern<double>. The engine must derive from PatternEngine<T> for the pointer conversion in the
// return to compile.
template <class Engine, class... Args>
auto over(Args&&... args) {
    auto engine = std::make_shared<Engine>(std::forward<Args>(args)...);
    using T = typename decltype(engine->next())::value_type;
    return Pattern<T>(std::move(engine));
}
}  // namespace patterndetail

template <class T>
Pattern<T> Pattern<T>::sequence(std::vector<T> values, std::int64_t repeats, std::int64_t offset) {
    return patterndetail::over<SequencePatternEngine<T>>(std::move(values), repeats, offset);
}
template <class T>
Pattern<T> Pattern<T>::shuffle(std::vector<T> values, std::int64_t repeats, std::optional<std::uint64_t> seed) {
    return patterndetail::over<ShufflePatternEngine<T>>(std::move(values), repeats, seed);
}
template <class T>
Pattern<T> Pattern<T>::nonRepeatingRandom(std::vector<T> values, std::int64_t repeats,
                                          std::optional<std::uint64_t> seed) {
    // The engine compares positions, not values, so a list such as {60, 60, 64} can still give 60
    // twice in a row from its first two places. With repeats 5 it gives five values, however long
    // the list is.
    return patterndetail::over<NonRepeatingRandomPatternEngine<T>>(std::move(values), repeats, seed);
}
template <class T>
Pattern<T> Pattern<T>::weightedRandom(std::vector<T> values, const std::vector<double>& weights,
                                      std::int64_t repeats, std::optional<std::uint64_t> seed) {
    // The weights go by reference because the engine reads them only while it is built and keeps
    // their running sums instead. Weights {1, 1, 2} become {0.25, 0.5, 1}, so a draw of 0.3 takes
    // the second value.
    return patterndetail::over<WeightedRandomPatternEngine<T>>(std::move(values), weights, repeats, seed);
}
template <class T>
Pattern<T> Pattern<T>::closure(std::function<std::optional<T>()> body) {
    // The body is moved into the shared engine, so state it captured by value is common to all
    // copies of the returned handle.
    return patterndetail::over<ClosurePatternEngine<T>>(std::move(body));
}
template <class T>
Pattern<T> Pattern<T>::repeating(Pattern source, std::int64_t count) {
    return patterndetail::over<RepeatPatternEngine<T>>(std::move(source), count);
}
template <class T>
Pattern<T> Pattern<T>::limit(Pattern source, std::int64_t count) {
    return patterndetail::over<LimitPatternEngine<T>>(std::move(source), count);
}
template <class T>
Pattern<T> Pattern<T>::drop(Pattern source, std::int64_t count) {
    return patterndetail::over<DropPatternEngine<T>>(std::move(source), count);
}
template <class T>
Pattern<T> Pattern<T>::stutter(Pattern source, Pattern<std::int64_t> count) {
    // The count is a stream too, passed by handle: if the caller goes on reading it elsewhere, the
    // stutter counts shift.
    return patterndetail::over<StutterPatternEngine<T>>(std::move(source), std::move(count));
}
template <class T>
Pattern<T> Pattern<T>::switching(std::vector<Pattern> patterns, Pattern<std::int64_t> index) {
    return patterndetail::over<SwitchPatternEngine<T>>(std::move(patterns), std::move(index));
}
template <class T>
Pattern<T> Pattern<T>::concatenate(std::vector<Pattern> patterns) {
    // Listing one pattern twice gives two handles to a single engine, not two independent passes
    // over its values.
    return patterndetail::over<ConcatenatePatternEngine<T>>(std::move(patterns));
}
template <class T>
Pattern<T> Pattern<T>::roundRobin(std::vector<Pattern> patterns) {
    return patterndetail::over<RoundRobinPatternEngine<T>>(std::move(patterns));
}
template <class T>
Pattern<std::vector<T>> Pattern<T>::tuple(std::vector<Pattern> patterns) {
    // The element type changes from T to std::vector<T>. Computable has no case for vectors, so
    // the result can be read with next() but is not itself a value source.
    return patterndetail::over<TuplePatternEngine<T>>(std::move(patterns));
}
template <class T>
Pattern<T> Pattern<T>::interleave(std::vector<std::vector<T>> lists, std::int64_t repeats) {
    // These are plain lists owned by the engine, so unlike the patterns given to roundRobin they
    // cannot be advanced by another holder.
    return patterndetail::over<InterleavePatternEngine<T>>(std::move(lists), repeats);
}
template <class T>
template <class U, class F>
    requires std::is_invocable_r_v<T, F&, const U&>
Pattern<T> Pattern<T>::map(Pattern<U> source, F transform) {
    // Wrapping the transform in std::function makes the engine type depend on T and U alone, not
    // on each lambda's own type. The transform must therefore be copyable, and each call to it is
    // indirect.
    return patterndetail::over<MapPatternEngine<T, U>>(std::move(source),
                                                       std::function<T(const U&)>(std::move(transform)));
}
template <class T>
template <class U>
Pattern<T> Pattern<T>::map(Pattern<U> source, T (*transform)(U)) {
    // U is settled by the source, which then picks the overload: with a Pattern<double> source and
    // T double, midiToHz means the version taking a double. The pointer must not be null, as that
    // would make an empty std::function.
    return patterndetail::over<MapPatternEngine<T, U>>(std::move(source), std::function<T(const U&)>(transform));
}
template <class T>
Pattern<T> Pattern<T>::filter(Pattern source, std::function<bool(const T&)> predicate) {
    return patterndetail::over<FilterPatternEngine<T>>(std::move(source), std::move(predicate));
}
template <class T>
Pattern<T> Pattern<T>::reject(Pattern source, std::function<bool(const T&)> predicate) {
    // The predicate moves into the lambda, which turns its answer round, so filter does all the
    // skipping and both share one engine type.
    return filter(std::move(source), [predicate = std::move(predicate)](const T& v) { return !predicate(v); });
}

// From here on the factories are limited to double: the engines they build, directly or through
// map, yield doubles, so the returned handle could not match another T.
template <class T>
Pattern<T> Pattern<T>::series(double start, double step, std::int64_t length)
    requires std::same_as<T, double>
{
    return patterndetail::over<SeriesPatternEngine>(start, step, length);
}
template <class T>
Pattern<T> Pattern<T>::geometric(double start, double ratio, std::int64_t length)
    requires std::same_as<T, double>
{
    return patterndetail::over<GeometricPatternEngine>(start, ratio, length);
}
template <class T>
Pattern<T> Pattern<T>::uniformRandom(double low, double high, std::int64_t length, std::optional<std::uint64_t> seed)
    requires std::same_as<T, double>
{
    return patterndetail::over<UniformRandomPatternEngine>(low, high, length, seed);
}
template <class T>
Pattern<T> Pattern<T>::brownian(double low, double high, double step, std::optional<double> start,
                                std::int64_t length, std::optional<std::uint64_t> seed)
    requires std::same_as<T, double>
{
    // With low 0 and high 10 an absent start becomes 5. A given start is not clamped here, but the
    // engine clamps each value after its step, so a start of 20 with step 1 gives 10 first.
    return patterndetail::over<BrownianPatternEngine>(low, high, step, start.value_or((low + high) * 0.5), length,
                                                      seed);
}
template <class T>
Pattern<T> Pattern<T>::gaussian(double mean, double stdDev, std::int64_t length, std::optional<std::uint64_t> seed)
    requires std::same_as<T, double>
{
    return patterndetail::over<GaussianPatternEngine>(mean, stdDev, length, seed);
}
template <class T>
Pattern<T> Pattern<T>::cauchy(double location, double scale, std::int64_t length, std::optional<std::uint64_t> seed)
    requires std::same_as<T, double>
{
    return patterndetail::over<CauchyPatternEngine>(location, scale, length, seed);
}
template <class T>
Pattern<T> Pattern<T>::beta(double alpha, double beta, std::int64_t length, std::optional<std::uint64_t> seed)
    requires std::same_as<T, double>
{
    return patterndetail::over<BetaPatternEngine>(alpha, beta, length, seed);
}
template <class T>
Pattern<T> Pattern<T>::accumulate(Pattern source, double initial)
    requires std::same_as<T, double>
{
    return patterndetail::over<AccumulatePatternEngine>(std::move(source), initial);
}
template <class T>
Pattern<T> Pattern<T>::difference(Pattern source)
    requires std::same_as<T, double>
{
    return patterndetail::over<DifferencePatternEngine>(std::move(source));
}
template <class T>
Pattern<T> Pattern<T>::smooth(Pattern source, double coefficient)
    requires std::same_as<T, double>
{
    // NaN clamps to 0 with the rest of "at or below 0".
    const double c = coefficient > 1.0 ? 1.0 : (coefficient > 0.0 ? coefficient : 0.0);
    // The complement is worked out once, here: 0.25 is passed on as 0.25 and 0.75, while 3 is
    // clamped to 1 and passed on as 1 and 0.
    return patterndetail::over<SmoothPatternEngine>(std::move(source), c, 1.0 - c);
}
template <class T>
Pattern<T> Pattern<T>::wrap(Pattern source, double low, double high)
    requires std::same_as<T, double>
{
    // Equal bounds are refused because a range that excludes its upper end would be empty. A NaN
    // bound fails the comparison too.
    platform::precondition(low < high, "Pattern.wrap: low must be below high");
    // The bounds are captured by value, since the lambda lives on in the engine after this call
    // returns.
    return map(std::move(source), [low, high](const double& x) { return wrapInto(x, low, high); });
}
template <class T>
Pattern<T> Pattern<T>::clip(Pattern source, double low, double high)
    requires std::same_as<T, double>
{
    // Equal bounds are allowed here, unlike in wrap, because a range that includes both ends still
    // holds one point.
    platform::precondition(low <= high, "Pattern.clip: low must not be above high");
    return map(std::move(source), [low, high](const double& x) { return clipInto(x, low, high); });
}
template <class T>
Pattern<T> Pattern<T>::round(Pattern source, double step)
    requires std::same_as<T, double>
{
    // Written as "above 0" so that a NaN step is refused along with zero and negative ones.
    platform::precondition(step > 0.0, "Pattern.round: step must be above 0");
    return map(std::move(source), [step](const double& x) { return roundToStep(x, step); });
}

}  // namespace brellin
