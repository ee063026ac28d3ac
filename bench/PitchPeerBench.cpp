// The pitch pedals and the pitch shifter against peers: the same plucked-
// string file, 48 kHz mono, 512-frame blocks, in one process, as CPU time of
// the processing thread only (bench/PeerBoard.h and bench/PeerPass.h).
//
// - Pedals on a board as the rig plays it, against LV2 plug-ins on the
//   offline host: the whammy at "Oct Up" with the pedal at the toe against
//   gx_detune (an octave up on its OCTAVE port) and the SWH amPitchshift at
//   pitch 2; the bass octaver in Flip against the SWH divider (denominator 2)
//   and gx_oc_2. The same board without a pedal is measured too, so each
//   pedal's own share shows.
// - The shifter alone (PitchShift::Audio as the whammy builds it: window
//   0.11 s, time dispersion 0.02 s) at ratios 2 and 0.5 against the Rubber
//   Band library's real-time stretcher at the same pitch scales, once with
//   its faster engine and once with its finer one (when the library was found
//   at configure time).
//
// Before the timed passes a table is printed (not timed): each shifter's
// start delay as it reports it, the onset lag of a click as measured, and the
// error of its strongest line against r x f in cents over the guitar's range
// (steady sines at -12 dBFS, 2^16 points from 0.2 s on), beside the harmony
// pedal's shifter without time dispersion. Ours cannot match a phase vocoder
// on a steady tone (its restarts are not pitch-synchronous); those figures
// are reported, not aimed. CPU: aim below 1 against every peer.
#include "BrellinFuzzmoor/Pedals/Pitch/PitchGraph.h"
#include "BrellinFuzzmoor/Pedals/Pitch/WhammyPedal.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/MedianReporter.h"
#include "bench/PeerBoard.h"
#include "bench/PeerPairs.h"
#include "bench/PeerPass.h"
#include "bench/StrongestLine.h"

#include <benchmark/benchmark.h>

#if FUZZMOOR_HAVE_RUBBERBAND
#include <rubberband/RubberBandStretcher.h>
#endif

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brellin;
using namespace brellin::bench::peer;

// ---- Shifters with one face ----------------------------------------------------------

/// One block in, one block out, as a real-time shifter runs.
class Shifter {
public:
    virtual ~Shifter() = default;
    virtual void process(const float* in, float* out) = 0;
    /// The delay the shifter reports for its output, in samples, if it reports one.
    virtual std::optional<int> reportedDelay() const { return std::nullopt; }
};

/// Hands the shifter the block the caller set.
class BlockFeed final : public AudioGenerator {
public:
    BlockFeed() : AudioGenerator(1) {}
    void set(const float* block) { _block = block; }
    BlockResult computeSamples(const SynthGraph& graph, int count) override {
        checkCount(count);
        double* out = _result.channel(0);
        for (int i = 0; i < count; ++i) out[i] = _block[i];
        return finish(graph, count);
    }

private:
    const float* _block = nullptr;
};

class OurShifter final : public Shifter {
public:
    OurShifter(double ratio, double window, double timeDispersion)
        : _engine(SynthesisEngine::make(bench::applicationConfig())), _graph(_engine.get(), 0, blockSize) {
        _shifter = std::make_shared<PitchShift::Audio>(PitchShift::Parameters{.input = _feed,
                                                                              .pitchRatio = ratio,
                                                                              .timeDispersion = timeDispersion,
                                                                              .captureSize = fuzzmoor::pitch::captureSize,
                                                                              .seed = fuzzmoor::WhammyPedal::pitchShiftSeed,
                                                                              .windowSize = window});
    }
    void process(const float* in, float* out) override {
        _feed->set(in);
        _engine->advanceSegmentSerial();
        const BlockResult result = _shifter->calculatedSamples(_graph, blockSize);
        for (int i = 0; i < blockSize; ++i) out[i] = static_cast<float>(result.channel(0)[i]);
    }
    /// A restarted voice starts two samples behind the input.
    std::optional<int> reportedDelay() const override { return 2; }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    SynthGraph _graph;
    std::shared_ptr<BlockFeed> _feed = std::make_shared<BlockFeed>();
    std::shared_ptr<PitchShift::Audio> _shifter;
};

#if FUZZMOOR_HAVE_RUBBERBAND
class RubberBandShifter final : public Shifter {
public:
    RubberBandShifter(double ratio, bool finer)
        : _stretcher(static_cast<std::size_t>(sampleRate), 1,
                     RubberBand::RubberBandStretcher::OptionProcessRealTime |
                         (finer ? RubberBand::RubberBandStretcher::OptionEngineFiner
                                : RubberBand::RubberBandStretcher::OptionEngineFaster),
                     1.0, ratio) {
        _stretcher.setMaxProcessSize(blockSize);
        _pending.reserve(8 * blockSize);
        _scratch.resize(8 * blockSize);
    }
    void process(const float* in, float* out) override {
        const float* channels[1] = {in};
        _stretcher.process(channels, blockSize, false);
        for (int available = _stretcher.available(); available > 0; available = _stretcher.available()) {
            const auto take = std::min<std::size_t>(static_cast<std::size_t>(available), _scratch.size());
            float* channel[1] = {_scratch.data()};
            const std::size_t got = _stretcher.retrieve(channel, take);
            _pending.insert(_pending.end(), _scratch.begin(), _scratch.begin() + static_cast<std::ptrdiff_t>(got));
        }
        const std::size_t give = std::min<std::size_t>(_pending.size(), blockSize);
        std::fill(out, out + blockSize, 0.0f);
        std::copy(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(give), out + (blockSize - give));
        _pending.erase(_pending.begin(), _pending.begin() + static_cast<std::ptrdiff_t>(give));
    }
    std::optional<int> reportedDelay() const override { return static_cast<int>(_stretcher.getStartDelay()); }

private:
    RubberBand::RubberBandStretcher _stretcher;
    std::vector<float> _pending;
    std::vector<float> _scratch;
};
#endif

class PluginShifter final : public Shifter {
public:
    PluginShifter(const std::string& uri, const std::vector<std::pair<std::string, float>>& controls) : _plugin(uri) {
        for (const auto& [symbol, value] : controls) _plugin.setControl(symbol, value);
        _plugin.activate();
    }
    void process(const float* in, float* out) override {
        _plugin.feedMono(in);
        _plugin.process();
        std::copy(_plugin.out(0), _plugin.out(0) + blockSize, out);
    }

private:
    bench::PeerPlugin _plugin;
};

struct ShifterKind {
    std::string label;
    double ratio;
    std::function<std::unique_ptr<Shifter>()> make;
};

std::vector<ShifterKind> shifterKinds(double ratio) {
    std::vector<ShifterKind> kinds;
    const std::string r = ratio > 1.0 ? "2" : "0.5";
    kinds.push_back({"ours/" + r, ratio, [ratio] { return std::make_unique<OurShifter>(ratio, 0.11, 0.02); }});
#if FUZZMOOR_HAVE_RUBBERBAND
    kinds.push_back({"RubberBandFaster/" + r, ratio, [ratio] { return std::make_unique<RubberBandShifter>(ratio, false); }});
    kinds.push_back({"RubberBandFiner/" + r, ratio, [ratio] { return std::make_unique<RubberBandShifter>(ratio, true); }});
#endif
    return kinds;
}

// ---- The table: delay, click lag, pitch error -----------------------------------------

/// `samples` of `shifter` fed `signal`, block by block.
std::vector<float> play(Shifter& shifter, const std::function<double(std::int64_t)>& signal, int samples) {
    std::vector<float> in(blockSize);
    std::vector<float> out(blockSize);
    std::vector<float> heard;
    for (std::int64_t start = 0; static_cast<int>(heard.size()) < samples; start += blockSize) {
        for (int i = 0; i < blockSize; ++i) in[static_cast<std::size_t>(i)] = static_cast<float>(signal(start + i));
        shifter.process(in.data(), out.data());
        heard.insert(heard.end(), out.begin(), out.end());
    }
    return heard;
}

/// Samples from a click (eight samples at 1: at ratio 2 a voice reads every
/// other sample, and a one-sample click can fall between its reads) to the
/// first output at a tenth of the loudest.
int clickLag(Shifter& shifter) {
    constexpr std::int64_t click = 24'000;
    const std::vector<float> out =
        play(shifter, [](std::int64_t n) { return n >= click && n < click + 8 ? 1.0 : 0.0; }, 48'000 + 24'000);
    float loudest = 0.0f;
    for (std::size_t n = click; n < out.size(); ++n) loudest = std::max(loudest, std::abs(out[n]));
    for (std::size_t n = click; n < out.size(); ++n)
        if (loudest > 0.0f && std::abs(out[n]) >= 0.1f * loudest) return static_cast<int>(n - click);
    return -1;
}

struct Tone {
    double frequency;
    double ratio;
};
constexpr Tone tones[] = {{110.0, 2.0}, {196.0, 2.0}, {329.63, 2.0}, {440.0, 2.0}, {659.26, 0.5}};

void printTable() {
    struct Row {
        std::string label;
        std::function<std::unique_ptr<Shifter>(double ratio)> make;
        /// A plug-in set to an octave up whatever the tone asks.
        bool octaveUpOnly = false;
    };
    std::vector<Row> rows = {
        {"ours, window 0.11 s, time dispersion 0.02 s", [](double r) { return std::make_unique<OurShifter>(r, 0.11, 0.02); }},
        {"ours, window 0.1 s, no dispersion", [](double r) { return std::make_unique<OurShifter>(r, 0.1, 0.0); }},
#if FUZZMOOR_HAVE_RUBBERBAND
        {"Rubber Band, faster engine", [](double r) { return std::make_unique<RubberBandShifter>(r, false); }},
        {"Rubber Band, finer engine", [](double r) { return std::make_unique<RubberBandShifter>(r, true); }},
#endif
    };
    for (const char* uri : {"http://plugin.org.uk/swh-plugins/amPitchshift"})
        if (!bench::PeerPlugin::unavailable(uri))
            rows.push_back({"SWH amPitchshift", [uri](double r) {
                                return std::make_unique<PluginShifter>(uri, std::vector<std::pair<std::string, float>>{
                                                                                {"pitch", static_cast<float>(r)}});
                            }});
    const char* detune = "http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_";
    if (!bench::PeerPlugin::unavailable(detune))
        rows.push_back({"gx_detune, OCTAVE 1, wet only",
                        [detune](double) {
                            return std::make_unique<PluginShifter>(
                                detune, std::vector<std::pair<std::string, float>>{{"OCTAVE", 1.0f}, {"WET", 100.0f}, {"DRY", 0.0f}});
                        },
                        true});
    std::printf("Pitch error of the strongest line against r x f, cents (steady -12 dBFS sines):\n");
    std::printf("%-46s %10s %10s", "", "delay", "click lag");
    for (const Tone& t : tones) std::printf(" %7.2fx%-4g", t.frequency, t.ratio);
    std::printf("\n");
    // Each row is measured whole, then printed: a plug-in may write to the
    // standard output as it is made.
    for (const Row& row : rows) {
        const auto probe = row.make(2.0);
        const std::optional<int> delay = probe->reportedDelay();
        char cell[128];
        std::snprintf(cell, sizeof cell, "%-46s %10s %10d", row.label.c_str(), delay ? std::to_string(*delay).c_str() : "-",
                      clickLag(*row.make(2.0)));
        std::string line = cell;
        for (const Tone& t : tones) {
            if (row.octaveUpOnly && t.ratio != 2.0) {
                std::snprintf(cell, sizeof cell, " %11s", "n/a");
                line += cell;
                continue;
            }
            constexpr int points = 1 << 16;
            constexpr std::size_t start = 24'000;  // 0.5 s: past every start delay
            const auto shifter = row.make(t.ratio);
            const std::vector<float> out =
                play(*shifter, [&t](std::int64_t n) { return 0.25118864315095801 * std::sin(2.0 * std::numbers::pi * t.frequency * n / sampleRate); },
                     static_cast<int>(start) + points);
            const double target = t.frequency * t.ratio;
            const double strongest = bench::strongestLine(out, start, points, target * 0.8, target * 1.25, sampleRate);
            std::snprintf(cell, sizeof cell, " %+11.1f", 1200.0 * std::log2(strongest / target));
            line += cell;
        }
        std::fflush(stdout);
        std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
}

// ---- Timed passes ------------------------------------------------------------------------

void runShifter(benchmark::State& state, const ShifterKind& kind) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;
    const std::unique_ptr<Shifter> shifter = kind.make();
    std::vector<float> out(blockSize);
    for (int b = 0; b < warmUpBlocks(file); ++b) shifter->process(file.block(b), out.data());
    const auto pass = [&](int b) {
        const double start = threadCpuSeconds();
        shifter->process(file.block(b), out.data());
        return threadCpuSeconds() - start;
    };
    timedPasses(state, file, kind.label.c_str(), pass, [&out] { return out.data(); });
}

const std::vector<PeerPair>& pairs() {
    static const PedalSetting whammy{"Whammy", {{"Mode", "Oct Up"}}, {{"Pedal", 1.0}}};
    static const PedalSetting octaver{"Bass Octaver", {}, {}};
    static const std::vector<PeerPair> list = {
        {"Whammy Oct Up", whammy, "gx_detune",
         {"http://guitarix.sourceforge.net/plugins/gx_detune_#_detune_", {{"OCTAVE", 1.0f}, {"WET", 100.0f}, {"DRY", 0.0f}}}},
        {"Whammy Oct Up", whammy, "SWH amPitchshift", {"http://plugin.org.uk/swh-plugins/amPitchshift", {{"pitch", 2.0f}}}},
        {"Bass Octaver Flip", octaver, "SWH divider", {"http://plugin.org.uk/swh-plugins/divider", {{"denominator", 2.0f}}}},
        {"Bass Octaver Flip", octaver, "gx_oc_2", {"http://guitarix.sourceforge.net/plugins/gx_oc_2_#_oc_2_", {}}},
    };
    return list;
}

/// The shifters' CPU a block side by side: ours over each of the others, with
/// its range over the repetitions paired in order.
void printShifters(const bench::MedianReporter& r) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;
    };
    const double blocks = PluckedFile::shared().blocks();
    for (const double ratio : {2.0, 0.5}) {
        const std::vector<ShifterKind> kinds = shifterKinds(ratio);
        const std::string ours = "BM_Shifter/" + kinds.front().label;
        const std::optional<double> oursTime = ran(ours);
        if (!oursTime) continue;
        std::printf("Shifter at ratio %g: ours %.2f us a block", ratio, 1e-3 * *oursTime / blocks);
        for (std::size_t k = 1; k < kinds.size(); ++k) {
            const std::string theirs = "BM_Shifter/" + kinds[k].label;
            if (const std::optional<double> theirsTime = ran(theirs)) {
                const auto [low, high] = r.realRatioRange(ours, theirs, *oursTime / *theirsTime);
                std::printf("; %s %.2f us, ours / theirs %.3f (%.3f to %.3f; aim: below 1)", kinds[k].label.c_str(),
                            1e-3 * *theirsTime / blocks, *oursTime / *theirsTime, low, high);
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
#if !FUZZMOOR_HAVE_RUBBERBAND
    std::printf("The Rubber Band library was not found at configure time: the shifter is measured alone\n");
#endif
    printTable();
    registerPeerPairs(pairs());
    static std::vector<ShifterKind> kinds;
    for (const double ratio : {2.0, 0.5})
        for (ShifterKind& kind : shifterKinds(ratio)) kinds.push_back(std::move(kind));
    for (const ShifterKind& kind : kinds)
        registerPass("BM_Shifter/" + kind.label, [&kind](benchmark::State& state) { runShifter(state, kind); });
    return bench::runWithSummary(argc, argv, [](const bench::MedianReporter& r) {
        printPeerPairs(r, pairs());
        printShifters(r);
    });
}
