// Amplifier and cabinet against a peer: the same plucked-string file, 48 kHz
// mono, 512-frame blocks, in one process, as CPU time of the processing thread
// only, read with the thread's CPU clock around each block's processing calls.
//
// - Peer: an offline LV2 host runs the peer's amplifier plug-in, then its
//   cabinet plug-in, both at their defaults. Worker requests run at once on
//   this thread (inside run()), their responses go back before the next run(),
//   and end_run() follows each run() when offered; all of that is timed.
// - Ours: a board on an engine, the block rendered by processBlock on this
//   thread (the input pass-through and the output stage included), with the
//   pedals made by the registry from their kind names:
//     Amp, own cabinet   "British Plexi" at its defaults;
//     Amp + Cabinet      "British Plexi" with Cab "None (direct)", then
//                        "Cabinet" with one microphone.
//   A form whose kind is not registered is announced and left out; while the
//   amplifier is missing, two labelled stand-ins run instead: "Cabinet" alone,
//   and "Overdrive" then "Cabinet".
//
// Each figure is one pass over the whole file, warm (the file's first second
// is played once before the pass), reported as percent of one core: CPU
// seconds per second of audio, the same share as per block against the
// 10.67 ms a 512-frame block lasts. The summary prints ours over theirs.
// "process core%" is every thread's CPU over the same pass (the sum-of-squares
// check of the output included): were a side's work done on other threads, it
// would show there and not in "core%".
//
// The file lasts 60 s unless FUZZMOOR_PEER_BENCH_SECONDS says otherwise (CI
// runs it short). FUZZMOOR_PEER_BENCH_WAV keeps the file at that path, for a
// cross-check from the shell; otherwise it is written to the temporary folder
// and removed at the end. Without the peer plug-ins, or without the LV2 host
// library at build time, the program says so and measures ours alone.
#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/FlushToZero.h"
#include "Platform/Uuid.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#ifdef FUZZMOOR_HAVE_LILV
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace brellin;

constexpr double sampleRate = bench::applicationSampleRate;
constexpr int blockSize = bench::applicationBlockSize;
constexpr int controlBlockSize = 64;  // as the device runs a board
constexpr double defaultSeconds = 60.0;
constexpr double warmUpSeconds = 1.0;

constexpr const char* peerBenchmark = "BM_Peer";

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

/// Every thread of the process, for a check: a side whose work other threads
/// do would show more here than on its processing thread.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

double fileSeconds() {
    static const double seconds = [] {
        const char* text = std::getenv("FUZZMOOR_PEER_BENCH_SECONDS");
        if (text == nullptr) return defaultSeconds;
        const double value = std::strtod(text, nullptr);
        return value > 0.0 && std::isfinite(value) ? value : defaultSeconds;
    }();
    return seconds;
}

/// The plucked-string signal, rendered once by the board's test loop on the
/// offline driver into a mono float WAV, then read back whole.
class PluckedFile {
public:
    PluckedFile() {
        if (const char* kept = std::getenv("FUZZMOOR_PEER_BENCH_WAV")) {
            _path = kept;
            _keep = true;
        } else {
            _path = std::filesystem::temp_directory_path() /
                    ("peer-plucks-" + platform::Uuid::random().toString() + ".wav");
        }
        {
            SynthesisEngineConfig config = bench::applicationConfig(
                std::make_unique<NRTDriver>(_path, fileSeconds(), AudioFileFormat::wavFloat32));
            config.numOutputChannels = 1;
            config.numInputChannels = 0;
            config.controlBlockSize = controlBlockSize;
            const auto engine = SynthesisEngine::make(std::move(config));
            engine->add(std::make_shared<fuzzmoor::TestLoopSource>(
                fuzzmoor::TestLoopSource::Parameters{.targetBus = 0, .sampleRate = sampleRate}));
            engine->start();  // the whole render
            engine->stop();
        }
        WavFileReader reader(_path);
        if (reader.channels() != 1 || reader.sampleRate() != sampleRate)
            throw std::runtime_error("the plucked-string file is not 48 kHz mono");
        _samples = reader.read(reader.frameCount());
        // Whole blocks: the driver renders them, and both sides play them all.
        _samples.resize(_samples.size() / blockSize * blockSize);
        if (_samples.empty()) throw std::runtime_error("the plucked-string file is shorter than a block");
    }
    ~PluckedFile() {
        if (!_keep) {
            std::error_code ignored;
            std::filesystem::remove(_path, ignored);
        }
    }
    PluckedFile(const PluckedFile&) = delete;
    PluckedFile& operator=(const PluckedFile&) = delete;

    const std::vector<float>& samples() const { return _samples; }
    int blocks() const { return static_cast<int>(_samples.size() / blockSize); }
    double seconds() const { return static_cast<double>(_samples.size()) / sampleRate; }
    const float* block(int index) const { return _samples.data() + static_cast<std::size_t>(index) * blockSize; }

    static const PluckedFile& shared() {
        static const PluckedFile file;
        return file;
    }

private:
    std::filesystem::path _path;
    bool _keep = false;
    std::vector<float> _samples;
};

int warmUpBlocks(const PluckedFile& file) {
    return std::min(file.blocks(), static_cast<int>(warmUpSeconds * sampleRate) / blockSize);
}

/// What the benchmark hands back for one timed pass.
void reportPass(benchmark::State& state, const PluckedFile& file, double cpuSeconds, double processSeconds,
                double sumSquares) {
    state.SetIterationTime(cpuSeconds);
    state.counters["core%"] = 100.0 * cpuSeconds / file.seconds();
    state.counters["process core%"] = 100.0 * processSeconds / file.seconds();
    state.counters["us/block"] = 1e6 * cpuSeconds / file.blocks();
    state.counters["out dBFS"] = 10.0 * std::log10(sumSquares / static_cast<double>(file.samples().size()) + 1e-30);
}

// ---- Ours ----------------------------------------------------------------------

/// A pedal kind, and selector stops set by label and stop title before the
/// pedal joins the board (they shape the graph it builds there).
struct PedalSetting {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> selectors;
};

struct BoardForm {
    std::string benchmark;
    std::string label;
    std::vector<PedalSetting> pedals;
};

const std::vector<BoardForm>& amplifierForms() {
    static const std::vector<BoardForm> forms{
        {"BM_OursAmpOwnCabinet", "\"British Plexi\" with its own cabinet", {{"British Plexi", {}}}},
        {"BM_OursAmpThenCabinet",
         "\"British Plexi\" at Cab \"None (direct)\", then \"Cabinet\" with one microphone",
         {{"British Plexi", {{"Cab", "None (direct)"}}}, {"Cabinet", {{"Mic", "Dynamic"}}}}},
    };
    return forms;
}

const std::vector<BoardForm>& standInForms() {
    static const std::vector<BoardForm> forms{
        {"BM_StandInCabinet", "stand-in: \"Cabinet\" with one microphone", {{"Cabinet", {{"Mic", "Dynamic"}}}}},
        {"BM_StandInOverdriveThenCabinet", "stand-in: \"Overdrive\", then \"Cabinet\" with one microphone",
         {{"Overdrive", {}}, {"Cabinet", {{"Mic", "Dynamic"}}}}},
    };
    return forms;
}

/// The first kind of the form the registry cannot make, if any.
std::optional<std::string> missingKind(const BoardForm& form) {
    for (const PedalSetting& pedal : form.pedals)
        if (!fuzzmoor::PedalRegistry::makePedal(pedal.kind)) return pedal.kind;
    return std::nullopt;
}

std::shared_ptr<fuzzmoor::Pedal> makePedal(const PedalSetting& setting) {
    auto pedal = fuzzmoor::PedalRegistry::makePedal(setting.kind);
    if (!pedal) throw std::runtime_error("\"" + setting.kind + "\" is not registered");
    for (const auto& [label, title] : setting.selectors) {
        const auto selectors = pedal->effectSelectors();
        const auto selector = std::find_if(selectors.begin(), selectors.end(),
                                           [&](const fuzzmoor::PedalSelectorKnob& s) { return s.label == label; });
        if (selector == selectors.end())
            throw std::runtime_error("\"" + setting.kind + "\" has no selector \"" + label + "\"");
        const auto stop = std::find_if(selector->stops.begin(), selector->stops.end(),
                                       [&](const fuzzmoor::PedalSelectorKnob::Stop& s) { return s.title == title; });
        if (stop == selector->stops.end())
            throw std::runtime_error("\"" + setting.kind + "\" " + label + " has no stop \"" + title + "\"");
        selector->node->update(stop->value);
    }
    return pedal;
}

/// The board as the rig plays it: input channel 0 through a pass-through into
/// the head bus, the pedals, the output stage on outputs 0 and 1. The caller
/// is the render thread: it drives processBlock itself.
class OurBoard {
public:
    explicit OurBoard(const BoardForm& form) {
        std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
        for (const PedalSetting& setting : form.pedals) pedals.push_back(makePedal(setting));
        SynthesisEngineConfig config = bench::applicationConfig();
        config.controlBlockSize = controlBlockSize;
        config.numOutputChannels = 2;
        config.numInputChannels = 1;
        _engine = SynthesisEngine::make(std::move(config));
        _engine->start();
        _board = std::make_shared<fuzzmoor::PedalBoard>(_engine, nullptr);
        _input = std::make_shared<fuzzmoor::HardwareInputPassThrough>(fuzzmoor::HardwareInputPassThrough::Parameters{
            .inputBusIndex = _engine->numOutputChannels(),
            .outputBusIndex = static_cast<int>(_board->headBus().index)});
        _engine->add(_input, NodePosition::tail(_engine->mainGroup()));
        _board->setHeadInputNode(_input);
        for (const auto& pedal : pedals) _board->add(pedal);
        fuzzmoor::BoardOutputMaster::Buses buses{
            .boardOutputBus = static_cast<int>(_board->outputBus().index),
            .boardOutputBusRight = std::nullopt,
            .dryInputBus = static_cast<int>(_board->headBus().index),
            .outputLeftBus = 0,
            .outputRightBus = 1,
        };
        if (const auto right = _board->outputBusRight()) buses.boardOutputBusRight = static_cast<int>(right->index);
        _output = std::make_shared<fuzzmoor::BoardOutputMaster>(buses);
        _engine->add(_output, NodePosition::after(_board->tailNode()));
    }
    ~OurBoard() {
        _engine->remove(_output);
        _board->teardown();
        _engine->remove(_input);
        _engine->stop();
    }
    OurBoard(const OurBoard&) = delete;
    OurBoard& operator=(const OurBoard&) = delete;

    void process(const float* block) {
        const std::span<const float> channel(block, blockSize);
        _engine->processBlock(std::span<const std::span<const float>>(&channel, 1));
    }
    const float* left() const { return _engine->audioBus(0); }

private:
    std::shared_ptr<SynthesisEngine> _engine;
    std::shared_ptr<fuzzmoor::PedalBoard> _board;
    std::shared_ptr<fuzzmoor::HardwareInputPassThrough> _input;
    std::shared_ptr<fuzzmoor::BoardOutputMaster> _output;
};

void runOurs(benchmark::State& state, const BoardForm& form) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    std::unique_ptr<OurBoard> made;
    try {
        made = std::make_unique<OurBoard>(form);
    } catch (const std::exception& refusal) {
        // A kind that changed its controls: say which, and measure the rest.
        state.SkipWithError(refusal.what());
        return;
    }
    OurBoard& board = *made;
    for (int b = 0; b < warmUpBlocks(file); ++b) board.process(file.block(b));
    for (auto _ : state) {
        double cpu = 0.0;
        double sumSquares = 0.0;
        const double processStart = processCpuSeconds();
        for (int b = 0; b < file.blocks(); ++b) {
            const double start = threadCpuSeconds();
            board.process(file.block(b));
            cpu += threadCpuSeconds() - start;
            const float* out = board.left();
            for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
        }
        const double process = processCpuSeconds() - processStart;
        if (!std::isfinite(sumSquares)) state.SkipWithError("our board's output is not finite");
        reportPass(state, file, cpu, process, sumSquares);
    }
}

// ---- The peer ------------------------------------------------------------------

constexpr const char* peerAmpUri = "http://guitarix.sourceforge.net/plugins/gx_amp#GUITARIX";
constexpr const char* peerCabinetUri = "http://guitarix.sourceforge.net/plugins/gx_cabinet#CABINET";

#ifdef FUZZMOOR_HAVE_LILV

/// urid:map and urid:unmap over one table; the plug-ins map while they are
/// made, never while timed.
class UridTable {
public:
    UridTable() {
        _map.handle = this;
        _map.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridTable*>(handle)->map(uri); };
        _unmap.handle = this;
        _unmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
            return static_cast<UridTable*>(handle)->unmap(urid);
        };
    }
    UridTable(const UridTable&) = delete;
    UridTable& operator=(const UridTable&) = delete;

    LV2_URID map(const char* uri) {
        for (std::size_t i = 0; i < _uris.size(); ++i)
            if (_uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        _uris.emplace_back(uri);
        return static_cast<LV2_URID>(_uris.size());
    }
    const char* unmap(LV2_URID urid) const {
        return urid >= 1 && urid <= _uris.size() ? _uris[urid - 1].c_str() : nullptr;
    }
    LV2_URID_Map* mapFeature() { return &_map; }
    LV2_URID_Unmap* unmapFeature() { return &_unmap; }

private:
    std::vector<std::string> _uris;
    LV2_URID_Map _map{};
    LV2_URID_Unmap _unmap{};
};

/// One lilv world for the program: loading every bundle costs more than a pass.
class PeerWorld {
public:
    PeerWorld() : _world(lilv_world_new()) {
        lilv_world_load_all(_world);
        _amp = find(peerAmpUri);
        _cabinet = find(peerCabinetUri);
    }
    ~PeerWorld() { lilv_world_free(_world); }
    PeerWorld(const PeerWorld&) = delete;
    PeerWorld& operator=(const PeerWorld&) = delete;

    LilvWorld* world() const { return _world; }
    const LilvPlugin* amp() const { return _amp; }
    const LilvPlugin* cabinet() const { return _cabinet; }
    UridTable& urids() { return _urids; }

    static PeerWorld& shared() {
        static PeerWorld world;
        return world;
    }

private:
    const LilvPlugin* find(const char* uri) const {
        LilvNode* node = lilv_new_uri(_world, uri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(_world), node);
        lilv_node_free(node);
        return plugin;
    }

    LilvWorld* _world;
    const LilvPlugin* _amp = nullptr;
    const LilvPlugin* _cabinet = nullptr;
    UridTable _urids;
};

/// One plug-in instance with every port connected: control inputs at their
/// defaults, atom inputs to empty sequences, audio ports to block buffers (the
/// first audio input takes the signal, the first audio output gives it).
class PeerPlugin {
public:
    PeerPlugin(PeerWorld& peer, const LilvPlugin* plugin) : _plugin(plugin) {
        UridTable& urids = peer.urids();
        _blockLength = blockSize;
        _options[0] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                                         sizeof(std::int32_t), urids.map(LV2_ATOM__Int), &_blockLength};
        _options[1] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        _schedule.handle = this;
        _schedule.schedule_work = [](LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
            return static_cast<PeerPlugin*>(handle)->work(size, data);
        };
        _featureRecords = {
            LV2_Feature{LV2_URID__map, urids.mapFeature()},
            LV2_Feature{LV2_URID__unmap, urids.unmapFeature()},
            LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
            LV2_Feature{LV2_WORKER__schedule, &_schedule},
            LV2_Feature{LV2_OPTIONS__options, _options},
        };
        for (LV2_Feature& feature : _featureRecords) _features.push_back(&feature);
        _features.push_back(nullptr);

        const std::string name = uri();
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        LILV_FOREACH (nodes, i, required) {
            const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
            const bool offered = std::any_of(_featureRecords.begin(), _featureRecords.end(),
                                             [&](const LV2_Feature& f) { return feature == f.URI; });
            if (!offered) {
                lilv_nodes_free(required);
                throw std::runtime_error(name + " requires " + feature + ", which this host does not offer");
            }
        }
        lilv_nodes_free(required);

        _instance = lilv_plugin_instantiate(plugin, sampleRate, _features.data());
        if (_instance == nullptr) throw std::runtime_error(name + " refused to be instantiated at 48 kHz");
        _worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(_instance, LV2_WORKER__interface));
        connectPorts(peer);
    }
    ~PeerPlugin() {
        if (_active) lilv_instance_deactivate(_instance);
        lilv_instance_free(_instance);
    }
    PeerPlugin(const PeerPlugin&) = delete;
    PeerPlugin& operator=(const PeerPlugin&) = delete;

    void activate() {
        lilv_instance_activate(_instance);
        _active = true;
    }

    /// Where the signal goes in and comes out; null when the plug-in has no audio port that way.
    float* in() { return _signalIn; }
    const float* out() const { return _signalOut; }

    /// Pending worker responses, run(), end_run().
    void process() {
        deliverResponses();
        for (const ResetSequence& sequence : _sequences) resetSequence(sequence);
        lilv_instance_run(_instance, blockSize);
        if (_worker != nullptr && _worker->end_run != nullptr) _worker->end_run(lilv_instance_get_handle(_instance));
    }

    std::string uri() const { return lilv_node_as_uri(lilv_plugin_get_uri(_plugin)); }
    int workRequests() const { return _workRequests; }

private:
    /// An atom port's buffer and what it holds before each run: an empty
    /// sequence for an input, its capacity as a chunk for an output.
    struct ResetSequence {
        LV2_Atom_Sequence* sequence;
        std::uint32_t size;
        LV2_URID type;
    };

    static void resetSequence(const ResetSequence& reset) {
        reset.sequence->atom.size = reset.size;
        reset.sequence->atom.type = reset.type;
        reset.sequence->body.unit = 0;
        reset.sequence->body.pad = 0;
    }

    void connectPorts(PeerWorld& peer) {
        LilvWorld* world = peer.world();
        UridTable& urids = peer.urids();
        LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        LilvNode* atom = lilv_new_uri(world, LILV_URI_ATOM_PORT);
        LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);

        const std::uint32_t ports = lilv_plugin_get_num_ports(_plugin);
        std::vector<float> defaults(ports), minimums(ports), maximums(ports);
        lilv_plugin_get_port_ranges_float(_plugin, minimums.data(), maximums.data(), defaults.data());
        _controls.assign(ports, 0.0f);
        // Reserved up front: the ports keep pointers into these.
        _audio.reserve(ports);
        _atoms.reserve(ports);
        for (std::uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(_plugin, p);
            const bool isInput = lilv_port_is_a(_plugin, port, input);
            void* buffer = nullptr;
            if (lilv_port_is_a(_plugin, port, control)) {
                float value = defaults[p];
                if (std::isnan(value)) value = std::isnan(minimums[p]) ? 0.0f : minimums[p];
                _controls[p] = value;
                buffer = &_controls[p];
            } else if (lilv_port_is_a(_plugin, port, atom)) {
                auto& storage = _atoms.emplace_back(atomCapacity / sizeof(std::uint64_t), 0);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
                _sequences.push_back(isInput ? ResetSequence{sequence, sizeof(LV2_Atom_Sequence_Body),
                                                             urids.map(LV2_ATOM__Sequence)}
                                             : ResetSequence{sequence, atomCapacity - sizeof(LV2_Atom),
                                                             urids.map(LV2_ATOM__Chunk)});
                resetSequence(_sequences.back());
                buffer = sequence;
            } else {
                // Audio, CV or anything else sample-shaped: a block of silence.
                float* samples = _audio.emplace_back(blockSize, 0.0f).data();
                if (lilv_port_is_a(_plugin, port, audio)) {
                    if (isInput && _signalIn == nullptr) _signalIn = samples;
                    if (!isInput && _signalOut == nullptr) _signalOut = samples;
                }
                buffer = samples;
            }
            lilv_instance_connect_port(_instance, p, buffer);
        }
        lilv_node_free(input);
        lilv_node_free(atom);
        lilv_node_free(control);
        lilv_node_free(audio);
    }

    /// work:schedule: the work runs at once, here; its responses wait for the next process().
    LV2_Worker_Status work(std::uint32_t size, const void* data) {
        if (_worker == nullptr || _worker->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
        ++_workRequests;
        return _worker->work(lilv_instance_get_handle(_instance), &PeerPlugin::respond, this, size, data);
    }

    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
        auto* self = static_cast<PeerPlugin*>(handle);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->_responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    void deliverResponses() {
        while (!_responses.empty()) {
            std::vector<std::vector<std::uint8_t>> pending;
            pending.swap(_responses);
            for (const auto& response : pending)
                _worker->work_response(lilv_instance_get_handle(_instance), static_cast<std::uint32_t>(response.size()),
                                       response.data());
        }
    }

    static constexpr std::uint32_t atomCapacity = 8192;

    const LilvPlugin* _plugin;
    LilvInstance* _instance = nullptr;
    const LV2_Worker_Interface* _worker = nullptr;
    bool _active = false;
    std::int32_t _blockLength = 0;
    LV2_Options_Option _options[2]{};
    LV2_Worker_Schedule _schedule{};
    std::vector<LV2_Feature> _featureRecords;
    std::vector<const LV2_Feature*> _features;
    std::vector<float> _controls;
    std::vector<std::vector<float>> _audio;
    std::vector<std::vector<std::uint64_t>> _atoms;
    std::vector<ResetSequence> _sequences;
    float* _signalIn = nullptr;
    float* _signalOut = nullptr;
    std::vector<std::vector<std::uint8_t>> _responses;
    int _workRequests = 0;
};

/// Why the peer cannot run here, or nothing when it can.
std::optional<std::string> peerUnavailable() {
    PeerWorld& peer = PeerWorld::shared();
    if (peer.amp() == nullptr) return std::string("the plug-in ") + peerAmpUri + " is not installed";
    if (peer.cabinet() == nullptr) return std::string("the plug-in ") + peerCabinetUri + " is not installed";
    try {
        PeerPlugin amp(peer, peer.amp());
        PeerPlugin cabinet(peer, peer.cabinet());
        if (amp.in() == nullptr || amp.out() == nullptr) return amp.uri() + " has no audio input and output";
        if (cabinet.in() == nullptr || cabinet.out() == nullptr) return cabinet.uri() + " has no audio input and output";
    } catch (const std::exception& refusal) {
        return std::string(refusal.what());
    }
    return std::nullopt;
}

void BM_Peer(benchmark::State& state) {
    const PluckedFile& file = PluckedFile::shared();
    PeerWorld& peer = PeerWorld::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    PeerPlugin amp(peer, peer.amp());
    PeerPlugin cabinet(peer, peer.cabinet());
    amp.activate();
    cabinet.activate();
    const auto play = [&](int b) {
        std::copy_n(file.block(b), blockSize, amp.in());
        const double start = threadCpuSeconds();
        amp.process();
        std::copy_n(amp.out(), blockSize, cabinet.in());
        cabinet.process();
        return threadCpuSeconds() - start;
    };
    for (int b = 0; b < warmUpBlocks(file); ++b) play(b);
    const int requestsBeforePass = amp.workRequests() + cabinet.workRequests();
    for (auto _ : state) {
        double cpu = 0.0;
        double sumSquares = 0.0;
        const double processStart = processCpuSeconds();
        for (int b = 0; b < file.blocks(); ++b) {
            cpu += play(b);
            const float* out = cabinet.out();
            for (int i = 0; i < blockSize; ++i) sumSquares += static_cast<double>(out[i]) * out[i];
        }
        const double process = processCpuSeconds() - processStart;
        if (!std::isfinite(sumSquares)) state.SkipWithError("the peer's output is not finite");
        reportPass(state, file, cpu, process, sumSquares);
    }
    // Work a plug-in asks for while timed runs inside its run() and is counted in.
    state.counters["timed work"] = amp.workRequests() + cabinet.workRequests() - requestsBeforePass;
}

#else

std::optional<std::string> peerUnavailable() {
    return std::string("this build has no LV2 host library (pkg-config lilv-0)");
}

void BM_Peer(benchmark::State&) {}

#endif

/// One pass over the file per repetition, timed by the pass itself.
template <class Run>
void registerPass(const std::string& name, Run&& run) {
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Run>(run))
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

/// The peer's figure, then each of ours and its ratio to the peer's. Manual
/// time is the processing thread's CPU over the pass; per second of audio it
/// is the share of one core.
void printSummary(const bench::MedianReporter& r, const std::vector<const BoardForm*>& measured) {
    const auto ran = [&r](const std::string& name) -> std::optional<double> {
        const std::optional<double> time = r.real(name);
        return time && *time > 0.0 ? time : std::nullopt;  // not run, or stopped with its error
    };
    const std::optional<double> theirs = ran(peerBenchmark);
    const auto percent = [](double nanoseconds) { return 100.0 * 1e-9 * nanoseconds / PluckedFile::shared().seconds(); };
    if (theirs) std::printf("Peer, amplifier then cabinet: %.3f %% of one core\n", percent(*theirs));
    for (const BoardForm* form : measured) {
        const std::optional<double> ours = ran(form->benchmark);
        if (!ours) continue;
        if (theirs)
            std::printf("Ours, %s: %.3f %% of one core; ours / theirs %.3f (aim: at most 1)\n", form->label.c_str(),
                        percent(*ours), *ours / *theirs);
        else
            std::printf("Ours, %s: %.3f %% of one core\n", form->label.c_str(), percent(*ours));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<const BoardForm*> measured;
    const auto measure = [&measured](const BoardForm& form) {
        if (const auto missing = missingKind(form)) {
            std::printf("Ours, %s: not measured, \"%s\" is not registered\n", form.label.c_str(), missing->c_str());
            return false;
        }
        measured.push_back(&form);
        registerPass(form.benchmark, [&form](benchmark::State& state) { runOurs(state, form); });
        return true;
    };
    bool amplifierMissing = false;
    for (const BoardForm& form : amplifierForms()) amplifierMissing |= !measure(form);
    if (amplifierMissing)
        for (const BoardForm& form : standInForms()) measure(form);

    if (const std::optional<std::string> unavailable = peerUnavailable())
        std::printf("Peer unavailable: %s; measuring ours alone\n", unavailable->c_str());
    else
        registerPass(peerBenchmark, BM_Peer);
    std::printf("File: %g s of the plucked string, 48 kHz mono, %d-frame blocks\n", fileSeconds(), blockSize);
    std::fflush(stdout);

    return bench::runWithSummary(argc, argv, [&measured](const bench::MedianReporter& r) { printSummary(r, measured); });
}
