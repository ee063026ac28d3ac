// What the spatial generators cost over the arithmetic they stand for, over
// 512-frame blocks at 48 kHz with warm state:
//   - AmbiDecoder1 to the 16 loudspeakers of an octagonal prism, against a
//     naive row-major product of the same 16 x 4 matrix and 4 x 512 block;
//   - PanAz with a generator azimuth (three sine/cosine pairs per sample) and
//     PanN over 8 channels with a generator position, against hand-fused
//     loops of the same arithmetic;
//   - PanAzDistance and SpatialDistance.Audio with moving inputs, against a
//     plain loop of a linearly interpolated fractional delay, a one-pole
//     low-pass and the gains;
//   - the UHJ encoder and decoder against their Hilbert transformers alone;
//   - loading a 1000-position set of 512-sample responses (2 MB) from a tmpfs
//     folder, against reading the same bytes and converting them with a plain
//     int16 -> float loop.
// The decoder's peer, when the build finds it (Debian's libspatialaudio-dev,
// bench-only), decodes the same first-order block to the same 16 loudspeakers
// in single precision from its own B-format container, filled once; only its
// decode is timed. Its normalisation differs from ours, so the program
// compares cost, and first prints both decoders' gains for a source at the
// upper front loudspeaker, so a wrong call shows before any timing. Without
// the library the program says so and measures against the naive product
// alone.
//
// Aims: decoder at most 1.2x, panners and moving sources at most 1.3x, UHJ
// matrixing at most 1.2x its transformers, HRIR load at most 1.5x. Run with
// --benchmark_repetitions=15 --benchmark_enable_random_interleaving for
// medians and ranges.
#include "BrellinSynth/Generators/Spatial/AmbiEncoder1.h"
#include "BrellinSynth/AudioFiles/HRIRFile.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/ParameterNode.h"
#include "BrellinSynth/Generators/Filters/Hilbert.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoder1.h"
#include "BrellinSynth/Generators/Spatial/AmbiDecoderUHJ.h"
#include "BrellinSynth/Generators/Spatial/AmbiEncoderUHJ.h"
#include "BrellinSynth/Generators/Spatial/PanAz.h"
#include "BrellinSynth/Generators/Spatial/PanAzDistance.h"
#include "BrellinSynth/Generators/Spatial/PanN.h"
#include "BrellinSynth/Generators/Spatial/SpatialDistance.h"
#include "bench/BenchSupport.h"
#include "bench/FixedBlock.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_SPATIALAUDIO
#include <spatialaudio/AmbisonicDecoder.h>
#include <spatialaudio/AmbisonicEncoder.h>
#include <spatialaudio/BFormat.h>
#endif

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace brellin;

namespace {

// The loops written by hand and the generators share this one length, so a time per iteration
// means the same amount of sound on both sides of each ratio.
constexpr int blockSize = bench::applicationBlockSize;
constexpr double twoPi = 6.283185307179586;
constexpr double quarterPi = 0.7853981633974483;

/// Hands back the same block of `channels` channels on every compute.
class FixedChannels final : public AudioGenerator {
public:
    // The copy goes by each vector's own length, so a vector must fit the channel it is copied
    // into. Copying here, once, keeps the input's cost out of the timed pulls.
    explicit FixedChannels(const std::vector<std::vector<double>>& channels)
        : AudioGenerator(static_cast<int>(channels.size())) {
        for (std::size_t c = 0; c < channels.size(); ++c)
            std::copy(channels[c].begin(), channels[c].end(), _result.channel(static_cast<int>(c)));
    }
    int outputChannelCount() const override { return _result.channelCount(); }
    BlockResult computeSamples(const SynthGraph&, int count) override {
        checkCount(count);
        // The view points into `_result`, so it holds only while this generator lives. Nothing is
        // computed, which leaves the time to whatever reads the block.
        return _result.view();
    }
};

// The end value is never reached: sample i is from + (to - from) * i / blockSize, so 0 to twoPi
// over 512 samples stops one step of twoPi / 512 short. Played again and again, an azimuth ramp
// therefore goes round without a repeated or skipped step.
std::vector<double> rampBlock(double from, double to) {
    std::vector<double> block(blockSize);
    for (int i = 0; i < blockSize; ++i) block[static_cast<std::size_t>(i)] = from + (to - from) * i / blockSize;
    return block;
}

// Channels of the same noise, each shifted 37 samples further than the one before, so they differ
// even where `noiseBlock` returns the same samples each time: channel 0 is unshifted, channel 3
// starts at sample 111. The shift must stay within the block, which bounds `n`.
std::vector<std::vector<double>> noiseChannels(int n) {
    std::vector<std::vector<double>> channels;
    for (int c = 0; c < n; ++c) {
        std::vector<double> block = bench::noiseBlock();
        std::rotate(block.begin(), block.begin() + 37 * c, block.end());
        channels.push_back(block);
    }
    return channels;
}

/// Pulls the generators one block per iteration on an engine of their own.
class Puller {
public:
    // `_graph` is built from `_engine`'s pointer, so `_engine` has to stay declared before it:
    // members are initialised in the order of declaration and destroyed in the reverse order.
    Puller() : _engine(SynthesisEngine::make(bench::applicationConfig())), _graph(_engine.get(), 0, blockSize) {}
    template <class... G>
    void run(benchmark::State& state, const G&... generators) {
        // Eight blocks go through before the timed loop, so first-pull work and empty delay lines
        // or filters stay out of the figures.
        for (int warm = 0; warm < 8; ++warm) pull(generators...);
        for (auto _ : state) pull(generators...);
        // Items are sample frames, whatever the number of channels, so rates compare between mono
        // and 16-channel benchmarks.
        state.SetItemsProcessed(state.iterations() * blockSize);
    }

private:
    // Takes several generators so that a group, such as the UHJ transformers, is timed as one
    // piece of work. They are pulled from left to right, and one sample of each result is handed
    // to the benchmark library so the pull counts as used.
    template <class... G>
    void pull(const G&... generators) {
        // One advance per pull, shared by the whole group: the generators of one iteration belong
        // to the same segment, and the next iteration asks for a new one.
        _engine->advanceSegmentSerial();
        (benchmark::DoNotOptimize(generators->calculatedSamples(_graph, blockSize).channel(0)[blockSize - 1]), ...);
    }

    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
};

// Makes the compiler treat the buffer as read by someone else. Without it the hand-written loops,
// whose results nobody looks at, could be shortened or removed, and the ratios would mean nothing.
void keep(std::vector<double>& out) {
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
}

// ---- Decoder ---------------------------------------------------------------------

void BM_AmbiDecoder1(benchmark::State& state) {
    auto decoder = std::make_shared<AmbiDecoder1>(AmbiDecoder1::Parameters{
        .input = std::make_shared<FixedChannels>(noiseChannels(4)), .speakers = AmbiSpeakerLayout::octagonalPrism(0.6)});
    Puller().run(state, decoder);
}
BENCHMARK(BM_AmbiDecoder1);

// The least a decoder of this size can do in plain code: 16 x 512 x 4 = 32768 multiply-adds per
// block. The matrix and the input are laid out before the timed loop, so only the product counts.
void BM_NaiveDecodeProduct(benchmark::State& state) {
    const std::vector<AmbiSpeaker> speakers = AmbiSpeakerLayout::octagonalPrism(0.6);
    const int rows = static_cast<int>(speakers.size());
    std::vector<double> m;
    // One row of four weights per loudspeaker, in the channel order of the input: the constant
    // part, then the direction's x, y and z. A loudspeaker at azimuth 0 and elevation 0.6 gets
    // 0.7071, 0.8253, 0, 0.5646. An overall scale is left out, since it would not change the cost.
    for (const AmbiSpeaker& s : speakers)
        m.insert(m.end(), {0.7071067811865475, std::cos(s.azimuth) * std::cos(s.elevation),
                           std::sin(s.azimuth) * std::cos(s.elevation), std::sin(s.elevation)});
    // Channel after channel in one run of memory, so sample j of channel p is at p * blockSize +
    // j, as the product below expects.
    std::vector<double> b;
    for (const auto& channel : noiseChannels(4)) b.insert(b.end(), channel.begin(), channel.end());
    std::vector<double> out(static_cast<std::size_t>(rows) * blockSize);
    for (auto _ : state) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < blockSize; ++j) {
                double sum = 0.0;
                for (int p = 0; p < 4; ++p) sum += m[i * 4 + p] * b[p * blockSize + j];
                out[static_cast<std::size_t>(i * blockSize + j)] = sum;
            }
        keep(out);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_NaiveDecodeProduct);

// Used by the gain check and the peer's decoder. `BM_AmbiDecoder1` and `BM_NaiveDecodeProduct`
// spell out the same 0.6, so a change here has to be made there too for the timings to be of one
// layout.
constexpr double prismElevation = 0.6;

/// Our encoder and decoder's gains, loudspeaker by loudspeaker, for a unit
/// source in one direction.
std::vector<double> ourDecodedGains(double azimuth, double elevation) {
    auto engine = SynthesisEngine::make(bench::applicationConfig());
    SynthGraph graph(engine.get(), 0, blockSize);
    // The input is a constant 1.0, so what arrives at a loudspeaker is its gain and needs no
    // division by the source.
    auto source = std::make_shared<AmbiEncoder1>(AmbiEncoder1::Parameters{
        .input = std::make_shared<bench::FixedBlock>(std::vector<double>(blockSize, 1.0)),
        .azimuth = azimuth,
        .elevation = elevation});
    auto decoder = std::make_shared<AmbiDecoder1>(
        AmbiDecoder1::Parameters{.input = source, .speakers = AmbiSpeakerLayout::octagonalPrism(prismElevation)});
    engine->advanceSegmentSerial();
    const BlockResult feeds = decoder->calculatedSamples(graph, blockSize);
    std::vector<double> gains;
    // The last sample of the block stands for the whole feed. The values are copied out because
    // `feeds` is only a view.
    for (int c = 0; c < feeds.channelCount; ++c) gains.push_back(feeds.channel(c)[blockSize - 1]);
    return gains;
}

/// Whether a decoder's gains are those of a source at loudspeaker 0 (upper
/// front) of the prism: that one loudest, the lower front one (8) next, the
/// two rear ones (4, 12) below both, and left and right (2, 6) alike.
bool soundFrontGains(const std::vector<double>& g) {
    // Comes first because the tests below index up to 12.
    if (g.size() != 16) return false;
    // Written as a negated "greater than" so that a NaN in any gain fails too; a plain "less or
    // equal" would let it through.
    for (std::size_t c = 1; c < g.size(); ++c)
        if (!(g[0] > g[c])) return false;
    // The tolerance follows the loudest gain, so decoders with different normalisation, or in
    // single precision, are held to the same relative symmetry: with g[0] = 0.2 the two sides may
    // differ by 0.00002.
    const double scale = std::fabs(g[0]);
    // Loudspeakers 1 and 7 are compared with 0 alone; they may be louder than 8. The margin of 8
    // over 2 is narrow: the direction cosines from the source are cos 1.2 = 0.362 and sin(0.6)^2 =
    // 0.319. Where gains follow that cosine, an elevation above about 0.615 turns the order round
    // and fails a correct decode.
    return g[8] > g[4] && g[8] > g[12] && g[8] > g[2] && std::fabs(g[2] - g[6]) <= 1e-4 * scale;
}

// Needs at least nine gains, as it reads up to index 8. The ratio in dB is of magnitudes, so a
// rear gain of opposite sign shows only in the signed figures: 0.2 against -0.1 prints as 6.02 dB.
void printGains(const char* who, const std::vector<double>& g) {
    std::printf("  %-8s upper front %+.4f, lower front %+.4f, upper left %+.4f, upper right %+.4f, upper rear %+.4f"
                " (front / rear %.2f dB)\n",
                who, g[0], g[8], g[2], g[6], g[4], 20.0 * std::log10(std::fabs(g[0] / g[4])));
}

#if FUZZMOOR_HAVE_SPATIALAUDIO

/// The peer's decoder set to our prism, one loudspeaker at a time, in radians.
struct PeerDecoder {
    // The positions go in between `Configure`, which sets the number of loudspeakers, and
    // `Refresh`, which has to see the last of them.
    PeerDecoder() {
        const std::vector<AmbiSpeaker> speakers = AmbiSpeakerLayout::octagonalPrism(prismElevation);
        decoder.Configure(1, true, kAmblib_CustomSpeakerSetUp, static_cast<unsigned>(speakers.size()));
        for (std::size_t s = 0; s < speakers.size(); ++s)
            decoder.SetPosition(static_cast<unsigned>(s), PolarPoint{static_cast<float>(speakers[s].azimuth),
                                                                     static_cast<float>(speakers[s].elevation), 1.0f});
        decoder.Refresh();
        feeds.assign(speakers.size(), std::vector<float>(blockSize));
        // The pointers lead into the storage of `feeds`, so they are taken after it has its final
        // size. Resizing a feed later, or copying this struct, would leave `pointers` at the wrong
        // buffers.
        for (auto& feed : feeds) pointers.push_back(feed.data());
        bformat.Configure(1, true, blockSize);
    }
    void decode() { decoder.Process(&bformat, blockSize, pointers.data()); }

    CAmbisonicDecoder decoder;
    CBFormat bformat;
    std::vector<std::vector<float>> feeds;
    std::vector<float*> pointers;
};

// The peer's counterpart of `ourDecodedGains`: same unit source, same loudspeaker order, same last
// sample, so both lists can go through the same check.
std::vector<double> peerDecodedGains(double azimuth, double elevation) {
    PeerDecoder peer;
    CAmbisonicEncoder encoder;
    encoder.Configure(1, true, 0);
    encoder.SetPosition(PolarPoint{static_cast<float>(azimuth), static_cast<float>(elevation), 1.0f});
    encoder.Refresh();
    std::vector<float> ones(blockSize, 1.0f);
    encoder.Process(ones.data(), blockSize, &peer.bformat);
    peer.decode();
    std::vector<double> gains;
    for (const auto& feed : peer.feeds) gains.push_back(feed[blockSize - 1]);
    return gains;
}

void BM_PeerDecode16(benchmark::State& state) {
    PeerDecoder peer;
    const auto channels = noiseChannels(4);
    for (unsigned c = 0; c < 4; ++c) {
        // Narrowed to float before the timed loop, so the peer is not charged for a conversion our
        // decoder does not need.
        std::vector<float> block(channels[c].begin(), channels[c].end());
        peer.bformat.InsertStream(block.data(), c, blockSize);
    }
    // As many warm-up blocks as `Puller::run` gives our generators.
    for (int warm = 0; warm < 8; ++warm) peer.decode();
    for (auto _ : state) {
        peer.decode();
        benchmark::DoNotOptimize(peer.feeds.back().back());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
// Registered only when the library is built in; the line in `main` that reads this benchmark is
// under the same condition.
BENCHMARK(BM_PeerDecode16);

#endif

/// Prints both decoders' gains for a source at the upper front loudspeaker and
/// whether each looks like a first-order decode of it; false if either fails.
bool checkDecoders() {
    std::printf("decoders, unit source at the upper front loudspeaker of the 16-loudspeaker prism:\n");
    // Azimuth 0 at the prism's own elevation is the direction of loudspeaker 0, the one
    // `soundFrontGains` expects to be loudest.
    const std::vector<double> ours = ourDecodedGains(0.0, prismElevation);
    printGains("ours", ours);
    bool sound = soundFrontGains(ours);
#if FUZZMOOR_HAVE_SPATIALAUDIO
    const std::vector<double> peer = peerDecodedGains(0.0, prismElevation);
    printGains("peer", peer);
    // The peer's gains are already printed by now, so both lists can be read even when ours has
    // failed. One failure is enough for a false result.
    sound = sound && soundFrontGains(peer);
#else
    std::printf("first-order decoding peer library (libspatialaudio) not built in: AmbiDecoder1 is measured against "
                "the naive product alone\n");
#endif
    std::printf("  %s\n", sound ? "front-weighted and left-right symmetric" : "NOT A SOUND DECODE");
    return sound;
}

// ---- Panners ---------------------------------------------------------------------

void BM_PanAzSweep(benchmark::State& state) {
    // The ramp turns the source once round per block, so each iteration passes through all four
    // sides of the square and not just one cheap direction.
    auto panner = std::make_shared<PanAz>(PanAz::Parameters{.input = std::make_shared<bench::FixedBlock>(bench::noiseBlock())});
    panner->azimuthNode()->setSource(std::make_shared<bench::FixedBlock>(rampBlock(0.0, twoPi)));
    Puller().run(state, panner);
}
BENCHMARK(BM_PanAzSweep);

// The arithmetic `BM_PanAzSweep` stands against, in a single loop: direction, point on a square,
// then equal-power gains for four channels. Buffers are allocated before the timing.
void BM_PanAzLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    const std::vector<double> azimuth = rampBlock(0.0, twoPi);
    std::vector<std::vector<double>> out(4, std::vector<double>(blockSize));
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            const double s = std::sin(azimuth[i]), c = std::cos(azimuth[i]);
            // Dividing by the larger of the two magnitudes pushes the point from the unit circle
            // out to the edge of the square from -1 to 1. At azimuth pi/4 both are 0.7071, which
            // gives the corner (1, 1).
            const double m = std::max(std::fabs(s), std::fabs(c));
            double x = 0.0, y = 0.0;
            // For a finite azimuth m is at least 0.7071, so the branch is taken; the test is there
            // as part of the cost.
            if (m >= 1e-12) {
                x = s * (1.0 / m);
                y = c * (1.0 / m);
            }
            // Multiplying by a rounded 1 / m can land a hair outside the square. The clamp keeps
            // the angles below within 0 to pi/2, where no gain turns negative.
            x = x < 1.0 ? std::max(x, -1.0) : 1.0;
            y = y < 1.0 ? std::max(y, -1.0) : 1.0;
            // Maps -1 ... 1 to 0 ... pi/2 on each axis. Azimuth 0 gives x = 0 and y = 1, so tx =
            // pi/4 and ty = pi/2.
            const double tx = (x + 1.0) * quarterPi, ty = (y + 1.0) * quarterPi;
            const double sx = std::sin(tx), cx = std::cos(tx), sy = std::sin(ty), cy = std::cos(ty);
            const double v = in[i];
            // Each gain is a product of one factor per axis, and the four squares add up to 1, so
            // the power stays the same all round. Azimuth 0 gives 0.7071 on channels 0 and 1 and
            // nothing on 2 and 3; azimuth pi/4 gives channel 1 alone.
            out[0][i] = sy * cx * v;
            out[1][i] = sy * sx * v;
            out[2][i] = sx * cy * v;
            out[3][i] = cy * cx * v;
        }
        for (auto& channel : out) keep(channel);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PanAzLoop);

// From -3 to 13 the position goes twice round the ring of 8 and starts below zero, so wrapping in
// both directions is part of what is timed. `BM_PanNLoop` uses the same ramp.
void BM_PanN8(benchmark::State& state) {
    auto ring = std::make_shared<PanN>(PanN::Parameters{.input = std::make_shared<bench::FixedBlock>(bench::noiseBlock()),
                                                        .numChannels = 8,
                                                        .position = std::make_shared<bench::FixedBlock>(rampBlock(-3.0, 13.0))});
    Puller().run(state, ring);
}
BENCHMARK(BM_PanN8);

void BM_PanNLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    const std::vector<double> position = rampBlock(-3.0, 13.0);
    std::vector<std::vector<double>> out(8, std::vector<double>(blockSize));
    for (auto _ : state) {
        // A sample writes only two of the eight channels; the other six have to be silent. The
        // clearing is inside the timing, as work any such panner has in some form.
        for (auto& channel : out) std::fill(channel.begin(), channel.end(), 0.0);
        for (int i = 0; i < blockSize; ++i) {
            // `fmod` keeps the sign of the position, so negative results are moved up by one turn:
            // -3 becomes 5, while 9.5 becomes 1.5.
            double q = std::fmod(position[i], 8.0);
            if (q < 0.0) q += 8.0;
            const double whole = std::trunc(q);
            // A tiny negative remainder plus 8 can round to exactly 8.0; the remainder brings that
            // back to channel 0 and keeps the index in range.
            const int k = static_cast<int>(whole) % 8;
            // The fraction becomes an angle from 0 to pi/2 between two neighbours. Position 1.5
            // gives channel 1 and an angle of pi/4, so channels 1 and 2 each get 0.7071; from
            // channel 7 the neighbour is 0.
            const double phi = (q - whole) * 1.5707963267948966;
            out[k][i] = std::cos(phi) * in[i];
            out[(k + 1) % 8][i] = std::sin(phi) * in[i];
        }
        for (auto& channel : out) keep(channel);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
BENCHMARK(BM_PanNLoop);

// ---- Moving sources ------------------------------------------------------------------

// Velocity swinging across +-200 m/s within each block keeps the rate moving;
// distance 1 ... 3 keeps the corner (and its exponential) moving too.
std::shared_ptr<Generator> velocityBlock() { return std::make_shared<bench::FixedBlock>(rampBlock(-200.0, 200.0)); }
std::shared_ptr<Generator> distanceBlock() { return std::make_shared<bench::FixedBlock>(rampBlock(1.0, 3.0)); }

// Azimuth, distance and velocity change with each sample, so nothing here can be worked out once
// per block. `BM_MovingQuadLoop` runs on the same ramps.
void BM_PanAzDistance(benchmark::State& state) {
    auto panner = std::make_shared<PanAzDistance>(PanAzDistance::Parameters{
        .input = std::make_shared<bench::FixedBlock>(bench::noiseBlock()),
        .azimuth = std::make_shared<bench::FixedBlock>(rampBlock(0.0, twoPi)), .distance = distanceBlock(),
        .velocity = velocityBlock(), .airAbsorptionCutoff = 8000.0, .maxDelay = 0.5});
    Puller().run(state, panner);
}
BENCHMARK(BM_PanAzDistance);

// The same motion without an azimuth, for the mono loop to stand against.
void BM_SpatialDistance(benchmark::State& state) {
    auto model = std::make_shared<SpatialDistance::Audio>(SpatialDistance::Parameters{
        .input = std::make_shared<bench::FixedBlock>(bench::noiseBlock()), .distance = distanceBlock(),
        .velocity = velocityBlock(), .maxDelayTime = 0.5});
    Puller().run(state, model);
}
BENCHMARK(BM_SpatialDistance);

/// The plain moving source: a ring read at 1 - v/c with linear interpolation,
/// the one-pole low-pass at gain^2 times the corner, and the output gains
/// (`quad`: the four quad gains of the azimuth as well).
template <bool quad>
void movingSourceLoop(benchmark::State& state) {
    const std::vector<double> in = bench::noiseBlock();
    const std::vector<double> velocity = rampBlock(-200.0, 200.0);
    const std::vector<double> distance = rampBlock(1.0, 3.0);
    const std::vector<double> azimuth = rampBlock(0.0, twoPi);
    // Room for the longest delay given to both generators, 0.5 s or 24000 samples at 48 kHz, and 4
    // more.
    const int length = 24004;
    std::vector<double> line(length, 0.0);
    std::vector<std::vector<double>> out(quad ? 4 : 1, std::vector<double>(blockSize));
    int write = 0;
    // `gap` is the distance from the write position back to the read position, in samples. It and
    // the filter's state `z` carry over from block to block. `lastCorner` starts below any corner
    // the clamp allows, so the first sample works out `a`.
    double gap = 1.0, z = 0.0, lastCorner = -1.0, a = 0.0;
    for (auto _ : state) {
        for (int i = 0; i < blockSize; ++i) {
            // Written before it is read, and `write` then points at the next free slot. A gap of 1
            // is therefore the sample just stored.
            line[write] = in[i];
            write = write + 1 == length ? 0 : write + 1;
            // Speed of the read position relative to the write position: 200 m/s away gives 0.417,
            // 200 m/s nearer gives 1.583. The limits 0.25 and 4 are not reached by this ramp.
            const double rate = std::min(std::max(1.0 - velocity[i] / 343.0, 0.25), 4.0);
            // The writer moves by 1 and the reader by `rate`, so the gap grows by the difference.
            // The lower limit stops the reader from overtaking the newest sample. With this ramp
            // the gap falls to 1 in the first half of a block and grows to about 75 in the second.
            gap = std::min(std::max(gap + 1.0 - rate, 1.0), length - 2.0);
            double read = write - gap;
            // Just after the ring wraps, `write` is 0 and a gap of 1 gives -1, which becomes the
            // last slot, 24003.
            if (read < 0.0) read += length;
            const int k = static_cast<int>(read);
            const double f = read - k;
            // Linear interpolation: a read position of 10.25 takes 0.75 of slot 10 and 0.25 of
            // slot 11. The slot after the last is slot 0.
            const double delayed = (1.0 - f) * line[k] + f * line[k + 1 == length ? 0 : k + 1];
            // Inside a distance of 1 the gain stays at 1, so a source close by is not boosted
            // without limit.
            const double g = 1.0 / std::max(1.0, distance[i]);
            // Distance 2 gives a gain of 0.5 and a corner of 2000 Hz; distance 3 gives about 889
            // Hz. The upper limit stays just under half the sample rate.
            const double corner = std::max(std::min(g * g * 8000.0, 0.499 * 48000.0), 1.0);
            // The exponential is skipped while the distance stands still. Here the distance
            // changes with each sample, so it is paid for each time.
            if (corner != lastCorner) {
                a = std::exp(corner * -twoPi / 48000.0);
                lastCorner = corner;
            }
            // The two weights add up to 1, so a steady signal passes at its own level. At a corner
            // of 2000 Hz a is about 0.770.
            const double y = a * z + (1.0 - a) * delayed;
            // Clears a decaying state before it reaches denormal numbers, which many processors
            // handle slowly and which would distort the timing.
            z = std::fabs(y) < 1e-30 ? 0.0 : y;
            if constexpr (quad) {
                const double s = std::sin(azimuth[i]), c = std::cos(azimuth[i]);
                // Needs no guard against zero: the larger of the two magnitudes is at least
                // 0.7071.
                const double m = 1.0 / std::max(std::fabs(s), std::fabs(c));
                const double r = std::fabs(distance[i]);
                // The distance scales the point on the square before the clamp, so a source
                // further out is pressed towards the edges. Azimuth 0.3 at distance 3 gives x =
                // 0.309 * 3 = 0.928, while y is cut from 3 to 1.
                const double x = std::min(std::max(s * m * r, -1.0), 1.0), yy = std::min(std::max(c * m * r, -1.0), 1.0);
                const double tx = (x + 1.0) * quarterPi, ty = (yy + 1.0) * quarterPi;
                const double sx = std::sin(tx), cx = std::cos(tx), sy = std::sin(ty), cy = std::cos(ty);
                // Delay, filter and distance gain are worked out once and shared by the four
                // channels; only the panning gains differ.
                const double v = g * y;
                out[0][i] = sy * cx * v;
                out[1][i] = sy * sx * v;
                out[2][i] = sx * cy * v;
                out[3][i] = cy * cx * v;
            } else {
                out[0][i] = g * y;
            }
        }
        for (auto& channel : out) keep(channel);
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}
void BM_MovingQuadLoop(benchmark::State& state) { movingSourceLoop<true>(state); }
BENCHMARK(BM_MovingQuadLoop);
void BM_MovingMonoLoop(benchmark::State& state) { movingSourceLoop<false>(state); }
BENCHMARK(BM_MovingMonoLoop);

// ---- UHJ -------------------------------------------------------------------------------

std::vector<std::shared_ptr<Hilbert::Audio>> transformersOn(const std::shared_ptr<Generator>& input, int count) {
    std::vector<std::shared_ptr<Hilbert::Audio>> transformers;
    for (int c = 0; c < count; ++c)
        transformers.push_back(
            std::make_shared<Hilbert::Audio>(Hilbert::Parameters{.input = ChannelSelect::audio(input, c)}));
    return transformers;
}

void BM_UhjEncoder(benchmark::State& state) {
    Puller().run(state, std::make_shared<AmbiEncoderUHJ>(
                            AmbiEncoderUHJ::Parameters{.input = std::make_shared<FixedChannels>(noiseChannels(4))}));
}
BENCHMARK(BM_UhjEncoder);

// Channels 0 to 2 of the four get a transformer and channel 3 gets none. The ratio to
// `BM_UhjEncoder` then shows what the matrixing adds.
void BM_UhjEncoderTransformers(benchmark::State& state) {
    const auto t = transformersOn(std::make_shared<FixedChannels>(noiseChannels(4)), 3);
    Puller().run(state, t[0], t[1], t[2]);
}
BENCHMARK(BM_UhjEncoderTransformers);

void BM_UhjDecoder(benchmark::State& state) {
    Puller().run(state, std::make_shared<AmbiDecoderUHJ>(
                            AmbiDecoderUHJ::Parameters{.input = std::make_shared<FixedChannels>(noiseChannels(2))}));
}
BENCHMARK(BM_UhjDecoder);

// One transformer for each of the two encoded channels, the base for `BM_UhjDecoder`.
void BM_UhjDecoderTransformers(benchmark::State& state) {
    const auto t = transformersOn(std::make_shared<FixedChannels>(noiseChannels(2)), 2);
    Puller().run(state, t[0], t[1]);
}
BENCHMARK(BM_UhjDecoderTransformers);

// ---- HRIR load ---------------------------------------------------------------------------

constexpr int hrirPositions = 1000;
constexpr int hrirLength = 512;

/// The benchmark's set in a tmpfs folder, written once.
const std::filesystem::path& hrirSet() {
    // Built on the first call, which both benchmarks make before their timed loops. The process id
    // in the name keeps runs at the same time from writing to one file.
    static const std::filesystem::path path = [] {
        const std::filesystem::path folder =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        const auto file = folder / ("spatial-bench-" + std::to_string(::getpid()) + ".hrir");
        // Four bytes of tag and the five numbers below make a header of 24 bytes, the first 24 in
        // the offset `BM_HRIRReadAndConvert` skips.
        std::string bytes = "BRHR";
        // Writes the low byte first on any machine: 48000 becomes 80 BB 00 00 in hexadecimal.
        auto u32 = [&](std::uint32_t v) {
            for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>(v >> (8 * k)));
        };
        u32(1);
        u32(48000);
        u32(hrirLength);
        u32(hrirPositions);
        u32(0);
        // A record of 24 bytes per position: two doubles of 8 bytes and two 32-bit numbers. A
        // change of its size has to be followed in `BM_HRIRReadAndConvert`.
        for (int p = 0; p < hrirPositions; ++p) {
            for (const double angle : {p * 0.36, (p % 7) * 10.0}) {
                // The double's bits are copied to an integer so that `u32` can write them, low
                // half first.
                std::uint64_t bits = 0;
                std::memcpy(&bits, &angle, sizeof bits);
                u32(static_cast<std::uint32_t>(bits));
                u32(static_cast<std::uint32_t>(bits >> 32));
            }
            // Where the position's responses start, counted in samples and not in bytes: two
            // responses of 512 each, so position 1 starts at 1024.
            u32(static_cast<std::uint32_t>(p * 2 * hrirLength));
            u32(0);
        }
        for (int n = 0; n < hrirPositions * 2 * hrirLength; ++n) {
            // The product wraps as unsigned arithmetic and its upper 16 bits are kept, which gives
            // scattered samples that are the same on each run: n = 0 gives 0, n = 1 gives 40503.
            const auto v = static_cast<std::uint16_t>(n * 2654435761u >> 16);
            bytes.push_back(static_cast<char>(v));
            bytes.push_back(static_cast<char>(v >> 8));
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a benchmark opens the file.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::atexit([] { std::filesystem::remove(hrirSet()); });
        return file;
    }();
    return path;
}

// Opening, reading and parsing are all inside the timing, as they are in `BM_HRIRReadAndConvert`.
void BM_HRIRLoad(benchmark::State& state) {
    const auto& path = hrirSet();
    for (auto _ : state) {
        const HRIRFile set = HRIRFile::load(path);
        benchmark::DoNotOptimize(set.irs.back()[1].back());
    }
}
BENCHMARK(BM_HRIRLoad);

void BM_HRIRReadAndConvert(benchmark::State& state) {
    const auto& path = hrirSet();
    for (auto _ : state) {
        // Opened at its end so that `tellg` gives the size; the read then needs the seek back to
        // the start.
        std::ifstream file(path, std::ios::binary | std::ios::ate);
        std::string bytes(static_cast<std::size_t>(file.tellg()), '\0');
        file.seekg(0);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Header and records come to 24 + 24 * 1000 = 24024 bytes; the remaining 2048000 are
        // samples of two bytes.
        const std::size_t start = 24 + 24 * hrirPositions;
        std::vector<float> samples((bytes.size() - start) / 2);
        // Read as unsigned so that a low byte of 128 or more is not extended with sign bits that
        // would spoil the high byte. The cast to 16 bits then restores the sign: bytes 37 9E make
        // 40503, which is -25033, or about -0.764.
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + start);
        for (std::size_t n = 0; n < samples.size(); ++n)
            samples[n] = static_cast<float>(static_cast<std::int16_t>(b[2 * n] | b[2 * n + 1] << 8)) * (1.0f / 32768.0f);
        benchmark::DoNotOptimize(samples.back());
    }
}
BENCHMARK(BM_HRIRReadAndConvert);

}  // namespace

int main(int argc, char** argv) {
    // Runs before any benchmark, so a decoder called wrongly ends the program with status 1 and no
    // timings.
    if (!checkDecoders()) return 1;
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        // Benchmarks are looked up by the names they were registered under, so renaming one of the
        // functions has to be followed here.
        r.printRatioWithRange("AmbiDecoder1 16 loudspeakers / naive product", "BM_AmbiDecoder1", "BM_NaiveDecodeProduct",
                              "at most 1.2");
#if FUZZMOOR_HAVE_SPATIALAUDIO
        r.printRatioWithRange("AmbiDecoder1 16 loudspeakers / peer library's decode", "BM_AmbiDecoder1",
                              "BM_PeerDecode16", "at or below 1");
#endif
        r.printRatioWithRange("PanAz generator azimuth / fused loop", "BM_PanAzSweep", "BM_PanAzLoop", "at most 1.3");
        r.printRatioWithRange("PanN 8 generator position / fused loop", "BM_PanN8", "BM_PanNLoop", "at most 1.3");
        // The loop with quad gains stands against the panner, the mono one below against the model
        // that has no azimuth; swapping them would shift the ratios by the cost of the panning.
        r.printRatioWithRange("PanAzDistance moving / plain loop", "BM_PanAzDistance", "BM_MovingQuadLoop", "at most 1.3");
        r.printRatioWithRange("SpatialDistance.Audio moving / plain loop", "BM_SpatialDistance", "BM_MovingMonoLoop",
                              "at most 1.3");
        r.printRatioWithRange("AmbiEncoderUHJ / its transformers", "BM_UhjEncoder", "BM_UhjEncoderTransformers",
                              "at most 1.2");
        r.printRatioWithRange("AmbiDecoderUHJ / its transformers", "BM_UhjDecoder", "BM_UhjDecoderTransformers",
                              "at most 1.2");
        r.printRatioWithRange("HRIRFile::load / read and convert", "BM_HRIRLoad", "BM_HRIRReadAndConvert", "at most 1.5");
    });
}
