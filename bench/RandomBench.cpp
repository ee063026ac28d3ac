// What a draw costs a generator: BrellinRandom's uniform, Gauss, gamma and
// Poisson draws against the standard library's engine and distributions doing
// the same job. Each iteration is one draw; the results feed a running sum so
// no draw is folded away.
#include "BrellinSynth/Random/BrellinRandom.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

using namespace brellin;

namespace {

// Times random draws in pairs, a BrellinRandom method next to the matching standard distribution
// on a 64-bit Mersenne Twister, with the same parameters on both sides. Both start from this one
// seed, and generators and distributions are built before the loop, so seeding and setup stay out
// of the timing.
constexpr std::uint64_t seed = 0x0123456789ABCDEFULL;

void BM_BrellinUnit(benchmark::State& state) {
    BrellinRandom random(seed);
    double sum = 0;
    for (auto _ : state) sum += random.unit();
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BrellinUnit);

// A double needs 53 random bits and the engine yields 64 a call, so one engine call is enough for
// each draw.
void BM_StdMt19937UniformReal(benchmark::State& state) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> distribution(0.0, 1.0);
    double sum = 0;
    for (auto _ : state) sum += distribution(engine);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StdMt19937UniformReal);

void BM_BrellinGauss(benchmark::State& state) {
    BrellinRandom random(seed);
    double sum = 0;
    for (auto _ : state) sum += random.gauss(0.0, 1.0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BrellinGauss);

// Implementations commonly make normal values in pairs and keep the second in the distribution
// object, so building it inside the loop would throw half of them away.
void BM_StdNormal(benchmark::State& state) {
    std::mt19937_64 engine(seed);
    std::normal_distribution<double> distribution(0.0, 1.0);
    double sum = 0;
    for (auto _ : state) sum += distribution(engine);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StdNormal);

void BM_BrellinGamma(benchmark::State& state) {
    BrellinRandom random(seed);
    double sum = 0;
    for (auto _ : state) sum += random.gamma(2.5);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BrellinGamma);

// Shape 2.5 with the scale spelled out as 1.0, which gives a mean of 2.5.
void BM_StdGamma(benchmark::State& state) {
    std::mt19937_64 engine(seed);
    std::gamma_distribution<double> distribution(2.5, 1.0);
    double sum = 0;
    for (auto _ : state) sum += distribution(engine);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StdGamma);

void BM_BrellinPoisson(benchmark::State& state) {
    BrellinRandom random(seed);
    double sum = 0;
    for (auto _ : state) sum += random.poisson(10.0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BrellinPoisson);

// The distribution works out what it needs from the mean of 10 once, when built, whereas poisson()
// is handed the mean on each draw.
void BM_StdPoisson(benchmark::State& state) {
    std::mt19937_64 engine(seed);
    std::poisson_distribution<int> distribution(10.0);
    double sum = 0;
    for (auto _ : state) sum += distribution(engine);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_StdPoisson);

}  // namespace
