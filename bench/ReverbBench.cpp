// What the reverbs cost over the arithmetic they stand for, per 512-frame
// block at 48 kHz, warm, on the board's test loop (PluckedString.h):
//
// - <Reverb>Audio and <Reverb>Fused: FreeVerb, GVerb, PlateReverb and
//   ShimmerReverb as their pedals build them at their defaults (both sides
//   of the stereo ones), against one hand-written loop of the same line work
//   on the same doubles, sample by sample (ReverbLoops.h): FreeVerb's 16
//   combs and 8 all-passes; the room's band-limiter, diffuser, early taps,
//   four-line network and six output diffusers with its eight exponentials a
//   block; the plate's two sines and its tank; the shimmer's all-passes,
//   grains and tank. Aim: at most 1.3.
// - <Kind>Node and <Kind>Fused (bench/PedalNodeBench.h): each reverb kind at
//   its defaults as a node on the engine, against its loop inside the stage's
//   loop (PedalStageLoop.h), the two sides halved into one where the kind
//   folds them. Aim: at most 1.5; also each node's share of the block.
//
// Before timing, the first blocks of each pair must agree (the generators
// within 1e-12, the pedals within float rounding), so the two do the same
// work. Run with --benchmark_repetitions=15 and
// --benchmark_enable_random_interleaving for the ranges.
#include "BrellinFuzzmoor/Generators/ShimmerReverb.h"
#include "BrellinFuzzmoor/Pedals/Reverb/PlateReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ReverseReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/RoomReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/ShimmerReverbPedal.h"
#include "BrellinFuzzmoor/Pedals/Reverb/SpringReverbPedal.h"
#include "BrellinSynth/Generators/Reverb/FreeVerb.h"
#include "BrellinSynth/Generators/Reverb/GVerb.h"
#include "BrellinSynth/Generators/Reverb/PlateReverb.h"
#include "bench/BenchSupport.h"
#include "bench/DelayLoops.h"
#include "bench/GeneratorPuller.h"
#include "bench/MedianReporter.h"
#include "bench/PedalNodeBench.h"
#include "bench/PluckedString.h"
#include "bench/ReverbLoops.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brellin;
using bench::opaque;

// Frames per block on both sides of each generator pair: the output buffers of the fused structs
// below are sized by it.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double sampleRate = bench::applicationSampleRate;
// Blocks run ahead of the timing on both sides of a generator pair. At 512 frames and 48 kHz, 200
// blocks are about 2.1 s of sound. Change it for both sides together, or one would be timed from a
// different state than the other.
constexpr int warmBlocks = 200;
// Past the longest first reflection and a few trips round every loop.
constexpr int checkedBlocks = 60;

// Built at the first call and kept until the process ends, so the reference stays valid. The
// generator under test and its plain loops all read their settings from this one pedal, so a
// changed default reaches both sides of the comparison at once.
const fuzzmoor::ReverbPedal& reverbDefaults() {
    static const fuzzmoor::ReverbPedal pedal(0, 0);
    return pedal;
}

const fuzzmoor::PlateReverbPedal& plateDefaults() {
    static const fuzzmoor::PlateReverbPedal pedal(0, 0);
    return pedal;
}

// Read by GVerb's generator, its fused loop and the room pedal's loop. The levels the pedal is not
// asked for (0.75, 0.4 and 0.0) are written out at each of those places and have to be changed in
// all of them.
const fuzzmoor::RoomReverbPedal& roomDefaults() {
    static const fuzzmoor::RoomReverbPedal pedal(0, 0);
    return pedal;
}

const fuzzmoor::SpringReverbPedal& springDefaults() {
    static const fuzzmoor::SpringReverbPedal pedal(0, 0);
    return pedal;
}

// Besides the settings that the loops also read, this supplies maxDelayTime, which goes to the
// generator alone.
const fuzzmoor::ShimmerReverbPedal& shimmerDefaults() {
    static const fuzzmoor::ShimmerReverbPedal pedal(0, 0);
    return pedal;
}

// Used only by the node comparison at the end, as there is no generator pair for this kind.
const fuzzmoor::ReverseReverbPedal& reverseDefaults() {
    static const fuzzmoor::ReverseReverbPedal pedal(0, 0);
    return pedal;
}


// ---- The generators, both sides -----------------------------------------------------

std::shared_ptr<Generator> makeFreeVerb() {
    // The mix of 1.0 and the spread of 23 are repeated in FusedFreeVerb, as the last argument of
    // begin and as the constructor argument. If they differ, the check in BM_Generator fails and
    // nothing is timed.
    return std::make_shared<FreeVerb::Audio>(FreeVerb::Parameters{.source = bench::testLoopBlocksSource(),
                                                                  .roomSize = reverbDefaults().roomSize.value(),
                                                                  .damping = reverbDefaults().damping.value(),
                                                                  .mix = 1.0,
                                                                  .spread = 23,
                                                                  .sampleRate = sampleRate});
}

std::shared_ptr<Generator> makeGVerb() {
    // The literals must equal those FusedGVerb hands to begin, where the order is size, decay,
    // damping, input bandwidth, early level, tail level, dry level. The spread of 15.0 is not
    // among them, so a change to it here does not reach the plain loop.
    return std::make_shared<GVerb::Audio>(GVerb::Parameters{.source = bench::testLoopBlocksSource(),
                                                            .roomSize = roomDefaults().size.value(),
                                                            .reverbTime = roomDefaults().decay.value(),
                                                            .damping = roomDefaults().damp.value(),
                                                            .inputBandwidth = 0.75,
                                                            .spread = 15.0,
                                                            .earlyLevel = 0.4,
                                                            .tailLevel = roomDefaults().tail.value(),
                                                            .dryLevel = 0.0,
                                                            .sampleRate = sampleRate});
}

std::shared_ptr<Generator> makePlate() {
    // The pedal's tone serves as the bandwidth. The rate and the mix, both 1.0, are the two
    // trailing arguments of begin in FusedPlate; the pre-delay of 0.0 has no argument there, so
    // another value here would not be followed by the loop.
    return std::make_shared<PlateReverb::Audio>(PlateReverb::Parameters{.input = bench::testLoopBlocksSource(),
                                                                        .decay = plateDefaults().decay.value(),
                                                                        .bandwidth = plateDefaults().tone.value(),
                                                                        .damping = plateDefaults().damp.value(),
                                                                        .modDepth = plateDefaults().mod.value(),
                                                                        .modRate = 1.0,
                                                                        .preDelay = 0.0,
                                                                        .mix = 1.0,
                                                                        .sampleRate = sampleRate});
}

std::shared_ptr<Generator> makeShimmer() {
    // The size, decay, shimmer and damp settings go to FusedShimmer's begin in the same order. The
    // source is made anew for each generator, so two generators never advance the same one.
    return std::make_shared<fuzzmoor::ShimmerReverb>(
        fuzzmoor::ShimmerReverb::Parameters{.input = bench::testLoopBlocksSource(),
                                            .maxDelay = shimmerDefaults().maxDelayTime,
                                            .size = shimmerDefaults().size.value(),
                                            .decay = shimmerDefaults().decay.value(),
                                            .shimmer = shimmerDefaults().shimmer.value(),
                                            .damp = shimmerDefaults().damp.value(),
                                            .sampleRate = sampleRate});
}

// Both sides are computed; the left one is compared.
struct FusedFreeVerb {
    bench::PlainFreeVerb verb{23};
    // The parentheses matter: with braces, std::vector<double>{blockSize} would be a vector
    // holding the one value 512 instead of 512 zeros.
    std::vector<double> out = std::vector<double>(blockSize), right = std::vector<double>(blockSize);
    // Renders one block: begin takes the settings once, then step runs for each sample. The
    // reverb's state lives in the member and carries over, so one object must be given consecutive
    // blocks, each of at least blockSize samples.
    void render(const double* in) {
        verb.begin(opaque(reverbDefaults().roomSize.value()), opaque(reverbDefaults().damping.value()), opaque(1.0));
        for (std::size_t i = 0; i < out.size(); ++i) verb.step(in[i], out[i], right[i]);
    }
};

// Same shape as FusedFreeVerb. Calling begin in each render keeps the work that is done once a
// block, such as the exponentials, inside the timed loop, as it is in the generator.
struct FusedGVerb {
    bench::PlainGVerb verb;
    std::vector<double> out = std::vector<double>(blockSize), right = std::vector<double>(blockSize);
    void render(const double* in) {
        verb.begin(opaque(roomDefaults().size.value()), opaque(roomDefaults().decay.value()),
                   opaque(roomDefaults().damp.value()), opaque(0.75), opaque(0.4), opaque(roomDefaults().tail.value()),
                   opaque(0.0));
        for (std::size_t i = 0; i < out.size(); ++i) verb.step(in[i], out[i], right[i]);
    }
};

// Both sides of the plate are written, as the generator is stereo; only the settings come from
// outside, the tank's state stays in the member from block to block.
struct FusedPlate {
    bench::PlainPlate plate;
    std::vector<double> out = std::vector<double>(blockSize), right = std::vector<double>(blockSize);
    void render(const double* in) {
        plate.begin(opaque(plateDefaults().decay.value()), opaque(plateDefaults().tone.value()),
                    opaque(plateDefaults().damp.value()), opaque(plateDefaults().mod.value()), opaque(1.0), opaque(1.0));
        for (std::size_t i = 0; i < out.size(); ++i) plate.step(in[i], out[i], right[i]);
    }
};

// One output only, so step returns its sample instead of filling two references.
struct FusedShimmer {
    bench::PlainShimmer shimmer;
    std::vector<double> out = std::vector<double>(blockSize);
    void render(const double* in) {
        shimmer.begin(opaque(shimmerDefaults().size.value()), opaque(shimmerDefaults().decay.value()),
                      opaque(shimmerDefaults().shimmer.value()), opaque(shimmerDefaults().damp.value()));
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = shimmer.step(in[i]);
        // Closes the block that begin opened, and so has to follow the last step. The other plain
        // reverbs are used without such a call.
        shimmer.end();
    }
};

// Checks, then times. make is a function and not a finished generator because a reverb keeps
// state: the first one is used up by comparing 60 blocks (30,720 samples, 0.64 s), and a second,
// fresh one is warmed and timed. On a mismatch the benchmark is reported as an error and returns
// before any timing, so no ratio is drawn from two sides doing different work.
template <class Fused>
void BM_Generator(benchmark::State& state, std::shared_ptr<Generator> (*make)()) {
    if (!bench::pulledMatches<Fused>(make(), checkedBlocks, 1e-12))
        return state.SkipWithError("the reverb does not give its fused loop");
    bench::runPulled(state, make(), warmBlocks);
}

// Times the plain loop with the same warm-up. It makes no comparison itself: the check for this
// pair sits in BM_Generator, so an error there also means this figure has nothing to be set
// against.
template <class Fused>
void BM_GeneratorFused(benchmark::State& state) {
    bench::runFusedBlocks<Fused>(state, warmBlocks);
}

// These wrappers pair each generator with its own loop and give the benchmark the plain name under
// which the summary in main looks it up.
void BM_FreeVerbAudio(benchmark::State& state) { BM_Generator<FusedFreeVerb>(state, makeFreeVerb); }
void BM_GVerbAudio(benchmark::State& state) { BM_Generator<FusedGVerb>(state, makeGVerb); }
void BM_PlateReverbAudio(benchmark::State& state) { BM_Generator<FusedPlate>(state, makePlate); }
void BM_ShimmerReverbAudio(benchmark::State& state) { BM_Generator<FusedShimmer>(state, makeShimmer); }

BENCHMARK(BM_FreeVerbAudio);
// Without Name, the template would be registered as BM_GeneratorFused<FusedFreeVerb>. The summary
// builds its names as "BM_" + name + "AudioFused", so the names here must keep that form.
BENCHMARK(BM_GeneratorFused<FusedFreeVerb>)->Name("BM_FreeVerbAudioFused");
BENCHMARK(BM_GVerbAudio);
BENCHMARK(BM_GeneratorFused<FusedGVerb>)->Name("BM_GVerbAudioFused");
BENCHMARK(BM_PlateReverbAudio);
BENCHMARK(BM_GeneratorFused<FusedPlate>)->Name("BM_PlateReverbAudioFused");
BENCHMARK(BM_ShimmerReverbAudio);
BENCHMARK(BM_GeneratorFused<FusedShimmer>)->Name("BM_ShimmerReverbAudioFused");

// ---- Each pedal's wet arithmetic, sample by sample ----------------------------------------

struct ReverbLoop {
    // The same text is the first half of this kind's pair in main, so the two have to be changed
    // together.
    static constexpr const char* type = "Reverb";
    // The leading :: is needed: inside the initializer, a bare checkedBlocks would already mean
    // the member being declared, not the constant above.
    static constexpr int checkedBlocks = ::checkedBlocks;
    bench::PlainFreeVerb verb{23};
    void begin() {
        verb.begin(opaque(reverbDefaults().roomSize.value()), opaque(reverbDefaults().damping.value()), opaque(1.0));
    }
    // Folds the stereo reverb into one sample by the mean of its sides: 0.2 and 0.4 give 0.3. l
    // and r start unset, so step has to write both.
    double wet(double x) {
        double l, r;
        verb.step(x, l, r);
        return (l + r) * 0.5;
    }
    // Nothing to close here; the member is kept so that all the loops have the same begin, wet and
    // end. ShimmerReverbLoop is the one that needs it.
    void end() {}
};

struct PlateReverbLoop {
    static constexpr const char* type = "Plate Reverb";
    static constexpr int checkedBlocks = ::checkedBlocks;
    bench::PlainPlate plate;
    void begin() {
        // The same arguments as in FusedPlate, so the generator's check covers this arithmetic
        // too, apart from the folding in wet.
        plate.begin(opaque(plateDefaults().decay.value()), opaque(plateDefaults().tone.value()),
                    opaque(plateDefaults().damp.value()), opaque(plateDefaults().mod.value()), opaque(1.0), opaque(1.0));
    }
    double wet(double x) {
        double l, r;
        plate.step(x, l, r);
        return (l + r) * 0.5;
    }
    void end() {}
};

struct RoomReverbLoop {
    static constexpr const char* type = "Room Reverb";
    static constexpr int checkedBlocks = ::checkedBlocks;
    bench::PlainGVerb verb;
    void begin() {
        // The same arguments as in FusedGVerb: nothing dry comes through the reverb itself, since
        // the last level is 0.0.
        verb.begin(opaque(roomDefaults().size.value()), opaque(roomDefaults().decay.value()),
                   opaque(roomDefaults().damp.value()), opaque(0.75), opaque(0.4), opaque(roomDefaults().tail.value()),
                   opaque(0.0));
    }
    double wet(double x) {
        double l, r;
        verb.step(x, l, r);
        return (l + r) * 0.5;
    }
    void end() {}
};

struct SpringReverbLoop {
    static constexpr const char* type = "Spring Reverb";
    static constexpr int checkedBlocks = ::checkedBlocks;
    // The spring has no generator pair above, so the node comparison is the only place where this
    // loop is checked.
    bench::PlainSpring spring;
    void begin() {
        spring.begin(opaque(springDefaults().decay.value()), opaque(springDefaults().tension.value()),
                     opaque(springDefaults().damp.value()), opaque(1.0));
    }
    // The spring gives a single sample, so there are no sides to halve.
    double wet(double x) { return spring.step(x); }
    void end() {}
};

struct ShimmerReverbLoop {
    static constexpr const char* type = "Shimmer Reverb";
    static constexpr int checkedBlocks = ::checkedBlocks;
    bench::PlainShimmer shimmer;
    void begin() {
        shimmer.begin(opaque(shimmerDefaults().size.value()), opaque(shimmerDefaults().decay.value()),
                      opaque(shimmerDefaults().shimmer.value()), opaque(shimmerDefaults().damp.value()));
    }
    double wet(double x) { return shimmer.step(x); }
    // Passes the end of the block on to the shimmer, which FusedShimmer likewise closes after its
    // last sample.
    void end() { shimmer.end(); }
};

struct ReverseReverbLoop {
    static constexpr const char* type = "Reverse Reverb";
    // Two segments: the first reversed swell and its room.
    static constexpr int checkedBlocks = 200;
    // The reversing part takes its times here, once, at construction; begin below does not touch
    // it. Its state and the room's both run on across blocks.
    bench::PlainReverse reverse{reverseDefaults().maxReverseTime, reverseDefaults().reverseFadeTime,
                                reverseDefaults().time.value()};
    bench::PlainGVerb verb;
    // Sets only the room. Against RoomReverbLoop, the early level is 0.3 instead of 0.4, the tail
    // is a fixed 0.5 instead of a pedal setting, and the dry level is 0.5 instead of 0.0, so the
    // reversed signal is also heard directly beside its reverberation.
    void begin() {
        verb.begin(opaque(reverseDefaults().size.value()), opaque(reverseDefaults().decay.value()),
                   opaque(reverseDefaults().damp.value()), opaque(0.75), opaque(0.3), opaque(0.5), opaque(0.5));
    }
    double wet(double x) {
        double l, r;
        // The order is the effect: the input is reversed first and the result is fed to the room,
        // both within the same sample.
        verb.step(reverse.step(x, 0.0), l, r);
        return (l + r) * 0.5;
    }
    void end() {}
};

// Each kind is registered twice over one loop type, as node and as fused loop. The part between
// "BM_" and "Node" or "Fused" is the second half of the kind's pair in main, so a new kind needs
// its loop type, both registrations and a pair there.
BENCHMARK(bench::BM_Node<ReverbLoop>)->Name("BM_ReverbNode");
BENCHMARK(bench::BM_Fused<ReverbLoop>)->Name("BM_ReverbFused");
BENCHMARK(bench::BM_Node<PlateReverbLoop>)->Name("BM_PlateReverbNode");
BENCHMARK(bench::BM_Fused<PlateReverbLoop>)->Name("BM_PlateReverbFused");
BENCHMARK(bench::BM_Node<RoomReverbLoop>)->Name("BM_RoomReverbNode");
BENCHMARK(bench::BM_Fused<RoomReverbLoop>)->Name("BM_RoomReverbFused");
BENCHMARK(bench::BM_Node<SpringReverbLoop>)->Name("BM_SpringReverbNode");
BENCHMARK(bench::BM_Fused<SpringReverbLoop>)->Name("BM_SpringReverbFused");
BENCHMARK(bench::BM_Node<ShimmerReverbLoop>)->Name("BM_ShimmerReverbNode");
BENCHMARK(bench::BM_Fused<ShimmerReverbLoop>)->Name("BM_ShimmerReverbFused");
BENCHMARK(bench::BM_Node<ReverseReverbLoop>)->Name("BM_ReverseReverbNode");
BENCHMARK(bench::BM_Fused<ReverseReverbLoop>)->Name("BM_ReverseReverbFused");

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        // Each name is expanded into the two registered benchmarks: "PlateReverb" gives
        // BM_PlateReverbAudio over BM_PlateReverbAudioFused, printed as "PlateReverb / fused
        // loop". The aim is only text beside the ratio.
        for (const char* name : {"FreeVerb", "GVerb", "PlateReverb", "ShimmerReverb"}) {
            const std::string label = std::string(name) + " / fused loop";
            r.printRatioWithRange(label.c_str(), std::string("BM_") + name + "Audio", std::string("BM_") + name + "AudioFused",
                                  "at most 1.3");
        }
        // The first string of a pair is the loop's type, with its spaces; the second is the stem
        // of the benchmark names, without them. std::pair deduces const char* for both, so
        // literals of different lengths still give one element type, which the braced list needs.
        for (const auto& [type, name] :
             {std::pair{"Reverb", "Reverb"}, std::pair{"Plate Reverb", "PlateReverb"},
              std::pair{"Room Reverb", "RoomReverb"}, std::pair{"Spring Reverb", "SpringReverb"},
              std::pair{"Shimmer Reverb", "ShimmerReverb"}, std::pair{"Reverse Reverb", "ReverseReverb"}})
            brellin::bench::printNodeRatio(r, type, name, "at most 1.5");
    });
}
