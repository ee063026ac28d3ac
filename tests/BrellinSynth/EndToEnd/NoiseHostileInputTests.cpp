// Every family of the noise and chaos rooms fed hostile values on each input
// in turn: every pull returns, and the families that promise finite output
// keep it.
#include "BrellinSynth/Generators/Chaos/CuspStepped.h"
#include "BrellinSynth/Generators/Chaos/FBSineStepped.h"
#include "BrellinSynth/Generators/Chaos/GbmanStepped.h"
#include "BrellinSynth/Generators/Chaos/HenonStepped.h"
#include "BrellinSynth/Generators/Chaos/LatoocarfianStepped.h"
#include "BrellinSynth/Generators/Chaos/LinCongStepped.h"
#include "BrellinSynth/Generators/Chaos/LorenzLinear.h"
#include "BrellinSynth/Generators/Chaos/QuadStepped.h"
#include "BrellinSynth/Generators/Chaos/StandardStepped.h"
#include "BrellinSynth/Generators/Noise/Dust.h"
#include "BrellinSynth/Generators/Noise/Dust2.h"
#include "BrellinSynth/Generators/Noise/Crackle.h"
#include "BrellinSynth/Generators/Noise/UniformNoise.h"
#include "BrellinSynth/Generators/Noise/LpRandNoise.h"
#include "BrellinSynth/Generators/Noise/HpRandNoise.h"
#include "BrellinSynth/Generators/Noise/MeanRandNoise.h"
#include "BrellinSynth/Generators/Noise/ExpRandNoise.h"
#include "BrellinSynth/Generators/Noise/ExponentialNoise.h"
#include "BrellinSynth/Generators/Noise/GammaNoise.h"
#include "BrellinSynth/Generators/Noise/BetaRandNoise.h"
#include "BrellinSynth/Generators/Noise/GaussNoise.h"
#include "BrellinSynth/Generators/Noise/LaplaceNoise.h"
#include "BrellinSynth/Generators/Noise/ALaplaceNoise.h"
#include "BrellinSynth/Generators/Noise/HcosNoise.h"
#include "BrellinSynth/Generators/Noise/LogisticNoise.h"
#include "BrellinSynth/Generators/Noise/ArcsinNoise.h"
#include "BrellinSynth/Generators/Noise/CauchyNoise.h"
#include "BrellinSynth/Generators/Noise/PoissonNoise.h"
#include "BrellinSynth/Generators/Noise/LFStepNoise.h"
#include "BrellinSynth/Generators/Noise/LFLineNoise.h"
#include "BrellinSynth/Generators/Noise/LFCurveNoise.h"
#include "BrellinSynth/Generators/Noise/Jitter.h"
#include "BrellinSynth/Generators/Noise/TriggeredRandom.h"

#include "tests/support/AllocationGuard.h"
#include "tests/support/GeneratorHarness.h"
#include "tests/support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {
namespace {

using Inputs = std::vector<ValidGeneratorInput>;

struct HostileRow {
    const char* name;
    std::vector<double> defaults;
    bool finite;
    std::function<std::shared_ptr<Generator>(const Inputs&)> make;
};

/// The hostile values, and a generator input without a channel.
std::vector<ValidGeneratorInput> hostileValues() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    auto noChannel = TestSource::constant(1.0);
    noChannel->returns = TestSource::Returns::noChannel;
    return {0.0, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN(), inf, -inf, noChannel};
}

void pullEveryHostileInput(const std::vector<HostileRow>& rows, int blocks) {
    const std::vector<ValidGeneratorInput> hostile = hostileValues();
    for (const HostileRow& row : rows)
        for (std::size_t slot = 0; slot < row.defaults.size(); ++slot)
            for (std::size_t v = 0; v < hostile.size(); ++v) {
                SCOPED_TRACE(testing::Message() << row.name << ", input " << slot << ", hostile value " << v);
                Inputs inputs(row.defaults.begin(), row.defaults.end());
                inputs[slot] = hostile[v];
                GeneratorHarness h;
                const std::shared_ptr<Generator> g = row.make(inputs);
                for (int block = 0; block < blocks; ++block) {
                    const brellin::SynthGraph& graph = h.beginSegment({.length = 512});
                    BlockResult r;
                    {
                        AllocationGuard guard;
                        r = g->calculatedSamples(graph, 512);
                    }
                    if (!row.finite) continue;
                    for (int i = 0; i < 512; ++i)
                        ASSERT_TRUE(std::isfinite(r.channel(0)[i])) << "block " << block << ", sample " << i;
                }
            }
}

TEST(HostileInputTest, NoisesReturnAndThoseThatPromiseItStayFinite) {
    pullEveryHostileInput(
        {{"Dust.Audio",
          {100.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Dust::Audio>(Dust::Parameters{.density = in[0], .seed = 1});
          }},
         {"Dust.Control",
          {100.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Dust::Control>(Dust::Parameters{.density = in[0], .seed = 1});
          }},
         {"Dust2.Audio",
          {100.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Dust2::Audio>(Dust2::Parameters{.density = in[0], .seed = 1});
          }},
         {"Dust2.Control",
          {100.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Dust2::Control>(Dust2::Parameters{.density = in[0], .seed = 1});
          }},
         {"Crackle.Audio",
          {1.5},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Crackle::Audio>(Crackle::Parameters{.chaos = in[0]});
          }},
         {"Crackle.Control",
          {1.5},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<Crackle::Control>(Crackle::Parameters{.chaos = in[0]});
          }},
         {"UniformNoise.Audio",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<UniformNoise::Audio>(
                  UniformNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"UniformNoise.Control",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<UniformNoise::Control>(
                  UniformNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"LpRandNoise.Audio",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LpRandNoise::Audio>(LpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"LpRandNoise.Control",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LpRandNoise::Control>(
                  LpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"HpRandNoise.Audio",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HpRandNoise::Audio>(HpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"HpRandNoise.Control",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HpRandNoise::Control>(
                  HpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"MeanRandNoise.Audio",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<MeanRandNoise::Audio>(
                  MeanRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"MeanRandNoise.Control",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<MeanRandNoise::Control>(
                  MeanRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"ExpRandNoise.Audio",
          {0.01, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ExpRandNoise::Audio>(
                  ExpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"ExpRandNoise.Control",
          {0.01, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ExpRandNoise::Control>(
                  ExpRandNoise::Parameters{.lo = in[0], .hi = in[1], .seed = 1});
          }},
         {"ExponentialNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ExponentialNoise::Audio>(
                  ExponentialNoise::Parameters{.density = in[0], .seed = 1});
          }},
         {"ExponentialNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ExponentialNoise::Control>(
                  ExponentialNoise::Parameters{.density = in[0], .seed = 1});
          }},
         {"GammaNoise.Audio",
          {2.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GammaNoise::Audio>(GammaNoise::Parameters{.shape = in[0], .seed = 1});
          }},
         {"GammaNoise.Control",
          {2.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GammaNoise::Control>(GammaNoise::Parameters{.shape = in[0], .seed = 1});
          }},
         {"BetaRandNoise.Audio",
          {0.0, 1.0, 2.0, 3.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<BetaRandNoise::Audio>(
                  BetaRandNoise::Parameters{.lo = in[0], .hi = in[1], .alpha = in[2], .beta = in[3], .seed = 1});
          }},
         {"BetaRandNoise.Control",
          {0.0, 1.0, 2.0, 3.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<BetaRandNoise::Control>(
                  BetaRandNoise::Parameters{.lo = in[0], .hi = in[1], .alpha = in[2], .beta = in[3], .seed = 1});
          }},
         {"GaussNoise.Audio",
          {1.0, 0.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GaussNoise::Audio>(
                  GaussNoise::Parameters{.dev = in[0], .mean = in[1], .seed = 1});
          }},
         {"GaussNoise.Control",
          {1.0, 0.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GaussNoise::Control>(
                  GaussNoise::Parameters{.dev = in[0], .mean = in[1], .seed = 1});
          }},
         {"LaplaceNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LaplaceNoise::Audio>(LaplaceNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"LaplaceNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LaplaceNoise::Control>(LaplaceNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"ALaplaceNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ALaplaceNoise::Audio>(ALaplaceNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"ALaplaceNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ALaplaceNoise::Control>(
                  ALaplaceNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"HcosNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HcosNoise::Audio>(HcosNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"HcosNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HcosNoise::Control>(HcosNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"LogisticNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LogisticNoise::Audio>(LogisticNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"LogisticNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LogisticNoise::Control>(
                  LogisticNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"ArcsinNoise.Audio",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ArcsinNoise::Audio>(ArcsinNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"ArcsinNoise.Control",
          {1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<ArcsinNoise::Control>(ArcsinNoise::Parameters{.dispersion = in[0], .seed = 1});
          }},
         {"CauchyNoise.Audio",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<CauchyNoise::Audio>(
                  CauchyNoise::Parameters{.mean = in[0], .spread = in[1], .seed = 1});
          }},
         {"CauchyNoise.Control",
          {0.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<CauchyNoise::Control>(
                  CauchyNoise::Parameters{.mean = in[0], .spread = in[1], .seed = 1});
          }},
         {"PoissonNoise.Audio",
          {3.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<PoissonNoise::Audio>(PoissonNoise::Parameters{.mean = in[0], .seed = 1});
          }},
         {"PoissonNoise.Control",
          {3.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<PoissonNoise::Control>(PoissonNoise::Parameters{.mean = in[0], .seed = 1});
          }},
         {"LFStepNoise.Audio",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFStepNoise::Audio>(LFStepNoise::Parameters{.freq = in[0], .seed = 1});
          }},
         {"LFStepNoise.Control",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFStepNoise::Control>(LFStepNoise::Parameters{.freq = in[0], .seed = 1});
          }},
         {"LFLineNoise.Audio",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFLineNoise::Audio>(LFLineNoise::Parameters{.freq = in[0], .seed = 1});
          }},
         {"LFLineNoise.Control",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFLineNoise::Control>(LFLineNoise::Parameters{.freq = in[0], .seed = 1});
          }},
         {"LFCurveNoise.Audio",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFCurveNoise::Audio>(LFCurveNoise::Parameters{.freq = in[0], .seed = 1});
          }},
         {"LFCurveNoise.Control",
          {500.0},
          true,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LFCurveNoise::Control>(LFCurveNoise::Parameters{.freq = in[0], .seed = 1});
          }}},
        200);
}

TEST(HostileInputTest, ChaoticMapsReturn) {
    pullEveryHostileInput(
        {{"CuspStepped.Audio",
          {12000.0, 1.0, 1.9},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<CuspStepped::Audio>(
                  CuspStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2]});
          }},
         {"CuspStepped.Control",
          {12000.0, 1.0, 1.9},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<CuspStepped::Control>(
                  CuspStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2]});
          }},
         {"FBSineStepped.Audio",
          {12000.0, 1.0, 0.1, 1.1, 0.5},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<FBSineStepped::Audio>(
                  FBSineStepped::Parameters{.freq = in[0], .im = in[1], .fb = in[2], .a = in[3], .c = in[4]});
          }},
         {"FBSineStepped.Control",
          {12000.0, 1.0, 0.1, 1.1, 0.5},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<FBSineStepped::Control>(
                  FBSineStepped::Parameters{.freq = in[0], .im = in[1], .fb = in[2], .a = in[3], .c = in[4]});
          }},
         {"GbmanStepped.Audio",
          {12000.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GbmanStepped::Audio>(GbmanStepped::Parameters{.freq = in[0]});
          }},
         {"GbmanStepped.Control",
          {12000.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<GbmanStepped::Control>(GbmanStepped::Parameters{.freq = in[0]});
          }},
         {"HenonStepped.Audio",
          {12000.0, 1.4, 0.3},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HenonStepped::Audio>(
                  HenonStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2]});
          }},
         {"HenonStepped.Control",
          {12000.0, 1.4, 0.3},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<HenonStepped::Control>(
                  HenonStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2]});
          }},
         {"LatoocarfianStepped.Audio",
          {12000.0, 1.0, 3.0, 0.5, 0.5},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LatoocarfianStepped::Audio>(
                  LatoocarfianStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2], .c = in[3], .d = in[4]});
          }},
         {"LatoocarfianStepped.Control",
          {12000.0, 1.0, 3.0, 0.5, 0.5},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LatoocarfianStepped::Control>(
                  LatoocarfianStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2], .c = in[3], .d = in[4]});
          }},
         {"LinCongStepped.Audio",
          {12000.0, 1.1, 0.13, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LinCongStepped::Audio>(
                  LinCongStepped::Parameters{.freq = in[0], .a = in[1], .c = in[2], .m = in[3]});
          }},
         {"LinCongStepped.Control",
          {12000.0, 1.1, 0.13, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LinCongStepped::Control>(
                  LinCongStepped::Parameters{.freq = in[0], .a = in[1], .c = in[2], .m = in[3]});
          }},
         {"LorenzLinear.Audio",
          {12000.0, 10.0, 28.0, 2.667, 0.05},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LorenzLinear::Audio>(
                  LorenzLinear::Parameters{.freq = in[0], .s = in[1], .r = in[2], .b = in[3], .h = in[4]});
          }},
         {"LorenzLinear.Control",
          {12000.0, 10.0, 28.0, 2.667, 0.05},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<LorenzLinear::Control>(
                  LorenzLinear::Parameters{.freq = in[0], .s = in[1], .r = in[2], .b = in[3], .h = in[4]});
          }},
         {"QuadStepped.Audio",
          {12000.0, 1.0, -1.0, -0.75},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<QuadStepped::Audio>(
                  QuadStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2], .c = in[3]});
          }},
         {"QuadStepped.Control",
          {12000.0, 1.0, -1.0, -0.75},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<QuadStepped::Control>(
                  QuadStepped::Parameters{.freq = in[0], .a = in[1], .b = in[2], .c = in[3]});
          }},
         {"StandardStepped.Audio",
          {12000.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<StandardStepped::Audio>(StandardStepped::Parameters{.freq = in[0], .k = in[1]});
          }},
         {"StandardStepped.Control",
          {12000.0, 1.0},
          false,
          [](const Inputs& in) -> std::shared_ptr<Generator> {
              return std::make_shared<StandardStepped::Control>(StandardStepped::Parameters{.freq = in[0], .k = in[1]});
          }}},
        200);
}

TEST(HostileInputTest, RandomControlSourcesReturn) {
    pullEveryHostileInput({{"Jitter.Control",
                            {0.0, 1.0, 1.0},
                            false,
                            [](const Inputs& in) -> std::shared_ptr<Generator> {
                                return std::make_shared<Jitter::Control>(
                                    Jitter::Parameters{.center = in[0], .speed = in[1], .amount = in[2], .seed = 1});
                            }},
                           {"TriggeredRandom.Control",
                            {1.0, 0.0, 1.0},
                            false,
                            [](const Inputs& in) -> std::shared_ptr<Generator> {
                                return std::make_shared<TriggeredRandom::Control>(
                                    TriggeredRandom::Parameters{.trigger = in[0], .lo = in[1], .hi = in[2], .seed = 1});
                            }}},
                          200);
}

}  // namespace
}  // namespace fuzzmoor::test
