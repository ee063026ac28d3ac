// What the score model's tree of boxed elements costs when it is lowered to
// events, and whether building a score from sections stays linear.
//
// - Lowering: a score of two parts of 1000 bars each, the short melody's four
//   bars repeated (a chord in every bar, a 3:2 triplet, a 5:4 quintuplet, a
//   tie across a barline, metres 4/4 and 3/4), the second part an octave
//   lower on another channel. Score::lowerToEvents() against a hand-written
//   loop over a flat array of the same notes (exact written lengths and
//   tuplet scales, pitches, velocity, channel, tie flag) doing the same
//   Fraction products and position adds, the same tie merge and the same
//   stable sort. Aim: at most 1.5.
// - Sections: Score::fromSections of 1000 sections of 8 bars against ten
//   scores of 100 sections of 8 bars, so both time 1000 sections and the
//   ratio is the cost per section. Each section has two parts, one padded
//   and holding a fill. Aim: at most 1.3, i.e. flattening and fill
//   resolution stay linear. The median of the 1000-section run is the time
//   of one such build.
//
// Run with --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true
// for the medians and ranges of the summary.
//
// Measured (15 interleaved repetitions, load average 10 to 16 on 8 cores):
// lowering 1.04 and 1.01 (0.44 to 1.90), 0.59 to 0.63 ms for 2000 bars
// against 0.57 to 0.62 ms; per section 1.20 to 1.44 over four runs (0.80 to
// 2.28): both sides got faster, the ten small builds, which stay in cache,
// the more; one build of 1000 sections 8.0 to 9.6 ms.
#include "BrellinSynth/Score/Model/Score.h"
#include "bench/LongScore.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace brellin;
using namespace brellin::bench;

namespace {

/// One note or chord of the flat array.
struct FlatNote {
    Fraction written;
    Fraction scale;
    std::array<Pitch, 3> pitches;
    std::size_t count;
    double velocity;
    Articulation articulation;
    bool tie;
};

struct FlatPart {
    int channel;
    std::vector<FlatNote> notes;
};

const std::vector<FlatPart>& flatParts() {
    static const std::vector<FlatPart> parts = [] {
        std::vector<FlatPart> result{{0, {}}, {1, {}}};
        for (FlatPart& part : result) {
            const int shift = part.channel == 0 ? 0 : octave;
            for (int bar = 0; bar < loweredBars; ++bar)
                for (const PhraseGroup& group : phrase()[std::size_t(bar % 4)])
                    for (const PhraseNote& note : group.notes) {
                        FlatNote flat{*note.duration.exactFraction(),
                                      Fraction(group.normal, group.actual),
                                      {Pitch::noPitch, Pitch::noPitch, Pitch::noPitch},
                                      note.midi.size(),
                                      std::min(Dynamic::mf.amplitude() + note.articulation.amplitudeBoost(), 1.0),
                                      note.articulation,
                                      note.tie};
                        for (std::size_t i = 0; i < note.midi.size(); ++i)
                            flat.pitches[i] = Pitch::midi(note.midi[i] + shift);
                        part.notes.push_back(flat);
                    }
        }
        return result;
    }();
    return parts;
}

std::vector<ScoreEvent> flatLowering(const std::vector<FlatPart>& parts) {
    std::vector<ScoreEvent> all;
    std::vector<ScoreEvent> events;
    std::vector<bool> ties;
    for (const FlatPart& part : parts) {
        events.clear();
        ties.clear();
        Fraction position = Fraction::zero;
        for (const FlatNote& note : part.notes) {
            const Fraction length = note.written * note.scale;
            const double beat = position.doubleValue();
            const double duration = length.doubleValue();
            for (std::size_t i = 0; i < note.count; ++i) {
                events.push_back(ScoreEvent{beat, duration, note.pitches[i], note.velocity, 0, note.articulation, part.channel});
                ties.push_back(note.tie);
            }
            position += length;
        }
        const std::vector<ScoreEvent> merged = ScoreEvent::mergeTies(events, ties);
        all.insert(all.end(), merged.begin(), merged.end());
    }
    std::stable_sort(all.begin(), all.end(), [](const ScoreEvent& a, const ScoreEvent& b) {
        if (a.beat != b.beat) return a.beat < b.beat;
        return a.channel < b.channel;
    });
    return all;
}

void BM_LowerToEvents(benchmark::State& state) {
    const Score& score = longScore();
    for (auto _ : state) {
        std::vector<ScoreEvent> events = score.lowerToEvents();
        benchmark::DoNotOptimize(events.data());
    }
}
BENCHMARK(BM_LowerToEvents)->Unit(benchmark::kMillisecond);

void BM_FlatLoop(benchmark::State& state) {
    const std::vector<FlatPart>& parts = flatParts();
    for (auto _ : state) {
        std::vector<ScoreEvent> events = flatLowering(parts);
        benchmark::DoNotOptimize(events.data());
    }
}
BENCHMARK(BM_FlatLoop)->Unit(benchmark::kMillisecond);

// ---- Sections --------------------------------------------------------------

constexpr int sectionBars = 8;

/// Two phrases of melody; the bass stops a quarter into bar 8 with a fill,
/// so it is padded and its fill resolved.
ScoreSection section(int index) {
    std::vector<ScoreElement> melody, bass;
    for (int bar = 0; bar < sectionBars; ++bar) appendBar(melody, phrase()[std::size_t(bar % 4)], 0);
    for (int bar = 0; bar < sectionBars - 2; ++bar) appendBar(bass, phrase()[std::size_t(bar % 4)], octave);
    bass.push_back(ScoreElement::makeMIDINote(50, NoteDuration::quarter));
    bass.push_back(ScoreElement::makeFillMeasure());
    std::vector<MeterMap::Segment> segments;
    appendPhraseMetre(segments, 1);
    appendPhraseMetre(segments, 5);
    return ScoreSection{.name = std::to_string(index),
                        .meterMap = MeterMap(std::move(segments)),
                        .parts = {ScorePart({.name = "Melody", .channel = 0, .elements = std::move(melody)}),
                                  ScorePart({.name = "Bass", .channel = 1, .elements = std::move(bass)})}};
}

std::vector<ScoreSection> sections(int count) {
    std::vector<ScoreSection> result;
    for (int index = 0; index < count; ++index) result.push_back(section(index));
    return result;
}

/// `builds` scores of `count` sections each per iteration; the inputs are
/// copied outside the timing.
void fromSections(benchmark::State& state, int count, int builds) {
    const std::vector<ScoreSection> given = sections(count);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<ScoreSection>> copies(std::size_t(builds), given);
        state.ResumeTiming();
        for (std::vector<ScoreSection>& copy : copies) {
            Score score = Score::fromSections({.sections = std::move(copy)});
            benchmark::DoNotOptimize(score.parts.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * count * builds);
}

void BM_FromThousandSections(benchmark::State& state) { fromSections(state, 1000, 1); }
BENCHMARK(BM_FromThousandSections)->Unit(benchmark::kMillisecond);

void BM_FromHundredSectionsTenTimes(benchmark::State& state) { fromSections(state, 100, 10); }
BENCHMARK(BM_FromHundredSectionsTenTimes)->Unit(benchmark::kMillisecond);

/// The two lowerings must agree event for event, or the ratio compares
/// different work.
void checkSameEvents() {
    if (longScore().lowerToEvents() != flatLowering(flatParts())) {
        std::fprintf(stderr, "the score's lowering and the flat loop differ\n");
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    checkSameEvents();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatioWithRange("Score::lowerToEvents / flat loop", "BM_LowerToEvents", "BM_FlatLoop", "at most 1.5");
        r.printRatioWithRange("per section, 1000 sections / 100 sections", "BM_FromThousandSections",
                              "BM_FromHundredSectionsTenTimes", "at most 1.3");
        if (const std::optional<double> one = r.cpu("BM_FromThousandSections"))
            std::printf("one Score::fromSections of 1000 sections: %.2f ms\n", *one / 1e6);
    });
}
