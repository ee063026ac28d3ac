// What an autosave costs on the main thread, where the application makes one
// after every rig edit and at quit: RigStore::save of a rig of four boards of
// eight pedals (the coordinator's capture, the JSON encode, the atomic write)
// against platform::writeFileAtomically of the same bytes alone, to the same
// file. The aim is at most one and a half times the plain write. The summary
// gives the ratio of CPU times, of wall times (the write's fsync waits on the
// disk) and the save's own wall time. Measured: about 1.0 to 1.2 times in CPU
// time and 0.9 to 1.1 in wall time (medians of five interleaved repetitions,
// three runs on a shared machine); a save takes some 2 ms of CPU and 7 to
// 10 ms of wall time, nearly all of it the write's fsync. The capture and the
// encode of the 32 pedals are a few tenths of a millisecond.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/RigLibrary/RigStore.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/FormatVersion.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/MainExecutor.h"
#include "bench/BenchFolder.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int boardCount = 4;
constexpr int pedalsPerBoard = 8;
constexpr const char* controlsType = "Bench Controls";

/// Four knobs and a slider, as a small drive pedal has; wet equals dry.
class ControlsPedal final : public fuzzmoor::Pedal {
public:
    ControlsPedal(int inputBus, int outputBus)
        : Pedal({.name = controlsType, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}) {}

    std::vector<fuzzmoor::PedalKnob> effectKnobs() const override {
        return {{"Drive", _drive.node(), {0.0, 2.0}},
                {"Tone", _tone.node(), {0.0, 1.0}},
                {"Bass", _bass.node(), {0.0, 1.0}},
                {"Treble", _treble.node(), {0.0, 1.0}}};
    }
    std::vector<fuzzmoor::PedalSlider> effectSliders() const override {
        return {{"Presence", _presence.node(), {-1.0, 1.0}}};
    }

private:
    brellin::UIParam _drive{this, "drive", 1.0};
    brellin::UIParam _tone{this, "tone", 0.5};
    brellin::UIParam _bass{this, "bass", 0.5};
    brellin::UIParam _treble{this, "treble", 0.5};
    brellin::UIParam _presence{this, "presence", 0.0};
};

fuzzmoor::FuzzmoorState rigRecord() {
    fuzzmoor::FuzzmoorState rig;
    rig.version = fuzzmoor::presetFormatVersion;
    for (int b = 0; b < boardCount; ++b) {
        fuzzmoor::BoardState board{
            .id = platform::Uuid::random(), .label = "Board " + std::to_string(b + 1), .segments = {}};
        for (int p = 0; p < pedalsPerBoard; ++p) {
            fuzzmoor::PedalState pedal;
            pedal.id = platform::Uuid::random();
            pedal.type = controlsType;
            pedal.knobValues = {0.05 * (b * pedalsPerBoard + p), 0.35, 0.6, 0.45};
            pedal.sliderValues = {-0.25};
            board.segments.emplace_back(std::move(pedal));
        }
        rig.boards.push_back(std::move(board));
    }
    return rig;
}

/// The rig on a stopped engine at the application's configuration, its
/// autosave redirected into the benchmark's folder, and the bytes a save of
/// it writes.
class AutosavedRig {
public:
    AutosavedRig() {
        platform::MainExecutor::install(std::make_shared<platform::MainExecutor>());
        _registration = std::make_unique<fuzzmoor::ScopedPedalRegistration>(
            fuzzmoor::PedalType(controlsType), fuzzmoor::PedalKind::of<ControlsPedal>());
        _engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
        fuzzmoor = std::make_shared<fuzzmoor::Fuzzmoor>(_engine, fuzzmoor::InputSource::liveInput(0));
        fuzzmoor->buildRig(rigRecord());
        fuzzmoor->assignCurrentRigID(platform::Uuid::random());
        _override = std::make_unique<fuzzmoor::ScopedAutosaveURLOverride>(file);
        bytes = platform::serializeJson(
            fuzzmoor::AutosaveEnvelope{.currentRigID = fuzzmoor->currentRigID.get(), .state = fuzzmoor->captureState()}
                .toJson());
        if (!fuzzmoor::RigStore::save(*fuzzmoor)) {
            std::fprintf(stderr, "the autosave could not be written to %s\n", file.c_str());
            std::exit(1);
        }
    }
    ~AutosavedRig() { fuzzmoor->teardown(); }
    AutosavedRig(const AutosavedRig&) = delete;
    AutosavedRig& operator=(const AutosavedRig&) = delete;

private:
    brellin::bench::BenchFolder _folder{"AutosaveBench"};

public:
    const std::filesystem::path file = _folder.file("autosave-rig.json");
    std::shared_ptr<fuzzmoor::Fuzzmoor> fuzzmoor;
    std::string bytes;

private:
    std::unique_ptr<fuzzmoor::ScopedPedalRegistration> _registration;
    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::unique_ptr<fuzzmoor::ScopedAutosaveURLOverride> _override;
};

AutosavedRig& autosavedRig() {
    static AutosavedRig shared;
    return shared;
}

void BM_RigStoreSave(benchmark::State& state) {
    AutosavedRig& rig = autosavedRig();
    for (auto _ : state) benchmark::DoNotOptimize(fuzzmoor::RigStore::save(*rig.fuzzmoor));
    state.counters["bytes"] = double(rig.bytes.size());
}
BENCHMARK(BM_RigStoreSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WriteFileAtomicallyOnly(benchmark::State& state) {
    AutosavedRig& rig = autosavedRig();
    for (auto _ : state) platform::writeFileAtomically(rig.file, rig.bytes);
}
BENCHMARK(BM_WriteFileAtomicallyOnly)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& reporter) {
        reporter.printRatio("autosave / atomic write alone (CPU)", "BM_RigStoreSave", "BM_WriteFileAtomicallyOnly",
                            "at most 1.5");
        const auto save = reporter.real("BM_RigStoreSave");
        const auto write = reporter.real("BM_WriteFileAtomicallyOnly");
        if (save && write && *write > 0.0) {
            std::printf("autosave / atomic write alone (wall): %.3f (aim: at most 1.5)\n", *save / *write);
            std::printf("autosave on the main thread: %.1f us a save\n", *save / 1e3);
        }
    });
}
