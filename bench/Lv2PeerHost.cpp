/*
 * Runs one installed LV2 plug-in in this process, a block at a time, through lilv. The constructor
 * finds the plug-in, offers it the host's features, instantiates it and connects each port to a
 * buffer its Impl owns. After activate(), callers fill the inputs with setControl() and feedMono()
 * or in(), call process(), and read out() or control(). URIDs and the lilv world are shared by the
 * whole program, while buffers and worker state belong to one plug-in. Without FUZZMOOR_HAVE_LILV
 * the same members are stubs and the constructor throws, so unavailable() is the way to ask first.
 */
#include "bench/Lv2PeerHost.h"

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
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brellin::bench {

#ifdef FUZZMOOR_HAVE_LILV

namespace {

/// urid:map and urid:unmap over one table; the plug-ins map while they are
/// made, never while timed.
class UridTable {
public:
    // The C callbacks carry no state but their handle, so each lambda casts it back to this table
    // and calls the member of the same name.
    UridTable() {
        _map.handle = this;
        _map.map = [](LV2_URID_Map_Handle handle, const char* uri) { return static_cast<UridTable*>(handle)->map(uri); };
        _unmap.handle = this;
        _unmap.unmap = [](LV2_URID_Unmap_Handle handle, LV2_URID urid) {
            return static_cast<UridTable*>(handle)->unmap(urid);
        };
    }
    // Both feature records hold this table's address; a copy's records would still lead to the
    // table it was copied from.
    UridTable(const UridTable&) = delete;
    UridTable& operator=(const UridTable&) = delete;

    // A URID is the string's index plus one, which keeps 0 free as LV2's "no URID". The first URI
    // gets 1, the second 2, and asking for the first again gives 1. Entries are not removed, so a
    // number keeps its meaning for the life of the table.
    LV2_URID map(const char* uri) {
        for (std::size_t i = 0; i < _uris.size(); ++i)
            if (_uris[i] == uri) return static_cast<LV2_URID>(i + 1);
        _uris.emplace_back(uri);
        return static_cast<LV2_URID>(_uris.size());
    }
    // The inverse of map(): with two URIs in the table, 1 and 2 give strings, while 0 and 3 give
    // null.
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
    // find() can only see plug-ins whose bundles have been loaded, so the world is filled before
    // anyone can use it.
    PeerWorld() : _world(lilv_world_new()) { lilv_world_load_all(_world); }
    ~PeerWorld() { lilv_world_free(_world); }
    // The world is freed by the destructor, so a second owner would free it twice.
    PeerWorld(const PeerWorld&) = delete;
    PeerWorld& operator=(const PeerWorld&) = delete;

    LilvWorld* world() const { return _world; }
    UridTable& urids() { return _urids; }

    // The node is just a search key and is freed here. The plug-in belongs to the world: callers
    // must not free it, and it is null when no loaded bundle has the URI.
    const LilvPlugin* find(const std::string& uri) const {
        LilvNode* node = lilv_new_uri(_world, uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(_world), node);
        lilv_node_free(node);
        return plugin;
    }

    // Made on the first call and kept until the program exits, so plug-in pointers from find()
    // stay valid between PeerPlugins.
    static PeerWorld& shared() {
        static PeerWorld world;
        return world;
    }

private:
    LilvWorld* _world;
    UridTable _urids;
};

}  // namespace

// Holds what the LV2 instance points into: port buffers, feature records, options and the schedule
// handle, which is this object's own address. An Impl must therefore stay where it was made while
// its instance lives.
struct PeerPlugin::Impl {
    /// An atom port's buffer and what it holds before each run: an empty
    /// sequence for an input, its capacity as a chunk for an output.
    struct ResetSequence {
        LV2_Atom_Sequence* sequence;
        // Bytes after the LV2_Atom header, as atom sizes are counted, not the size of the whole
        // buffer.
        std::uint32_t size;
        LV2_URID type;
    };
    struct ControlPort {
        std::string symbol;
        std::uint32_t index;
        bool isInput;
    };

    // In bytes. The storage is 1024 words of 64 bits, which gives atoms the 8-byte alignment they
    // need.
    static constexpr std::uint32_t atomCapacity = 8192;

    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    // Null when the plug-in has no worker interface.
    const LV2_Worker_Interface* worker = nullptr;
    // Lets the destructor deactivate only an instance that was activated.
    bool active = false;
    int blockSize = 0;
    // A 32-bit copy of blockSize, because the option passes its address and declares it an atom
    // Int.
    std::int32_t blockLength = 0;
    LV2_Options_Option options[2]{};
    LV2_Worker_Schedule schedule{};
    std::vector<LV2_Feature> featureRecords;
    std::vector<const LV2_Feature*> features;
    // One entry per port of any kind, indexed by port number, so a control port's index works here
    // directly.
    std::vector<float> controls;
    std::vector<ControlPort> controlPorts;
    std::vector<std::vector<float>> audio;
    // Pointers into `audio` for the audio ports alone, in port order; `audioOut` is the same for
    // outputs.
    std::vector<float*> audioIn;
    std::vector<float*> audioOut;
    std::vector<std::vector<std::uint64_t>> atoms;
    std::vector<ResetSequence> sequences;
    std::vector<std::vector<std::uint8_t>> responses;
    int workRequests = 0;

    // Rewriting the header is enough to empty a sequence: events from an earlier run may remain in
    // memory, but they lie beyond the stated size.
    static void resetSequence(const ResetSequence& reset) {
        reset.sequence->atom.size = reset.size;
        reset.sequence->atom.type = reset.type;
        reset.sequence->body.unit = 0;
        reset.sequence->body.pad = 0;
    }

    std::string uri() const { return lilv_node_as_uri(lilv_plugin_get_uri(plugin)); }

    // The features must be complete before instantiation, and the ports need the instance, so
    // connecting them comes last.
    void make(PeerWorld& peer, double sampleRate) {
        UridTable& urids = peer.urids();
        blockLength = blockSize;
        options[0] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                                        sizeof(std::int32_t), urids.map(LV2_ATOM__Int), &blockLength};
        // A zeroed entry ends the options array.
        options[1] = LV2_Options_Option{LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        schedule.handle = this;
        schedule.schedule_work = [](LV2_Worker_Schedule_Handle handle, std::uint32_t size, const void* data) {
            return static_cast<Impl*>(handle)->work(size, data);
        };
        featureRecords = {
            LV2_Feature{LV2_URID__map, urids.mapFeature()},
            LV2_Feature{LV2_URID__unmap, urids.unmapFeature()},
            LV2_Feature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
            LV2_Feature{LV2_WORKER__schedule, &schedule},
            LV2_Feature{LV2_OPTIONS__options, options},
        };
        // Addresses are taken only once the records are all in place, since a growing vector would
        // move them. The null pushed after them ends the list, as LV2 expects.
        for (LV2_Feature& feature : featureRecords) features.push_back(&feature);
        features.push_back(nullptr);

        const std::string name = uri();
        LilvNodes* required = lilv_plugin_get_required_features(plugin);
        LILV_FOREACH (nodes, i, required) {
            const std::string feature = lilv_node_as_uri(lilv_nodes_get(required, i));
            const bool offered = std::any_of(featureRecords.begin(), featureRecords.end(),
                                             [&](const LV2_Feature& f) { return feature == f.URI; });
            // Only required features are tested; one the plug-in merely supports does not stop it.
            // The nodes are freed before the throw, which would skip the free below.
            if (!offered) {
                lilv_nodes_free(required);
                throw std::runtime_error(name + " requires " + feature + ", which this host does not offer");
            }
        }
        lilv_nodes_free(required);

        instance = lilv_plugin_instantiate(plugin, sampleRate, features.data());
        if (instance == nullptr) throw std::runtime_error(name + " refused to be instantiated");
        // Set only after instantiation, so work requested while the plug-in is being made meets
        // the null test in work() and is refused.
        worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
        connectPorts(peer);
    }

    void connectPorts(PeerWorld& peer) {
        LilvWorld* world = peer.world();
        UridTable& urids = peer.urids();
        LilvNode* audioClass = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* controlClass = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        LilvNode* atomClass = lilv_new_uri(world, LILV_URI_ATOM_PORT);
        LilvNode* inputClass = lilv_new_uri(world, LILV_URI_INPUT_PORT);

        const std::uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> defaults(ports), minimums(ports), maximums(ports);
        // lilv gives NaN for a bound or default the plug-in does not state.
        lilv_plugin_get_port_ranges_float(plugin, minimums.data(), maximums.data(), defaults.data());
        // Sized once and not resized afterwards, because control ports are connected to the
        // addresses of its elements.
        controls.assign(ports, 0.0f);
        // Reserved up front: the ports keep pointers into these.
        audio.reserve(ports);
        atoms.reserve(ports);
        for (std::uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            const bool isInput = lilv_port_is_a(plugin, port, inputClass);
            void* buffer = nullptr;
            if (lilv_port_is_a(plugin, port, controlClass)) {
                float value = defaults[p];
                // With no default the minimum is used, and with neither, 0: a port stating only a
                // minimum of 20 starts at 20.
                if (std::isnan(value)) value = std::isnan(minimums[p]) ? 0.0f : minimums[p];
                controls[p] = value;
                controlPorts.push_back({lilv_node_as_string(lilv_port_get_symbol(plugin, port)), p, isInput});
                buffer = &controls[p];
            } else if (lilv_port_is_a(plugin, port, atomClass)) {
                auto& storage = atoms.emplace_back(atomCapacity / sizeof(std::uint64_t), 0);
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
                // An input's size covers the 8-byte sequence body alone, so it holds no events. An
                // output's says how much room there is: 8192 - 8 = 8184 bytes.
                sequences.push_back(isInput ? ResetSequence{sequence, sizeof(LV2_Atom_Sequence_Body),
                                                            urids.map(LV2_ATOM__Sequence)}
                                            : ResetSequence{sequence, atomCapacity - sizeof(LV2_Atom),
                                                            urids.map(LV2_ATOM__Chunk)});
                resetSequence(sequences.back());
                buffer = sequence;
            } else {
                // Audio, CV or anything else sample-shaped: a block of silence.
                float* samples = audio.emplace_back(static_cast<std::size_t>(blockSize), 0.0f).data();
                // Other sample-shaped ports get a buffer too but are not listed, so in(), out()
                // and feedMono() do not reach them.
                if (lilv_port_is_a(plugin, port, audioClass)) (isInput ? audioIn : audioOut).push_back(samples);
                buffer = samples;
            }
            lilv_instance_connect_port(instance, p, buffer);
        }
        lilv_node_free(inputClass);
        lilv_node_free(atomClass);
        lilv_node_free(controlClass);
        lilv_node_free(audioClass);
    }

    // Finds inputs and outputs alike; setControl() does its own test for direction.
    const ControlPort& controlPort(std::string_view symbol) const {
        const auto found = std::find_if(controlPorts.begin(), controlPorts.end(),
                                        [&](const ControlPort& port) { return port.symbol == symbol; });
        if (found == controlPorts.end())
            throw std::runtime_error(uri() + " has no control port \"" + std::string(symbol) + "\"");
        return *found;
    }

    /// work:schedule: the work runs at once, here; its responses wait for the next process().
    LV2_Worker_Status work(std::uint32_t size, const void* data) {
        // Runs on the thread that scheduled it, so when a plug-in asks during run() the work's
        // time falls within that process().
        if (worker == nullptr || worker->work == nullptr) return LV2_WORKER_ERR_UNKNOWN;
        ++workRequests;
        return worker->work(lilv_instance_get_handle(instance), &Impl::respond, this, size, data);
    }

    // The bytes are copied because the plug-in's data need not outlive this call, while delivery
    // waits for deliverResponses().
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
        auto* self = static_cast<Impl*>(handle);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        self->responses.emplace_back(bytes, bytes + size);
        return LV2_WORKER_SUCCESS;
    }

    // A response may schedule more work, which adds to `responses`. Swapping the list out first
    // keeps the inner loop's iterators valid, and the outer loop goes on until nothing is added:
    // two responses, one of which causes a third, take two passes. No null test is needed for
    // `worker`, since responses arise only through work().
    void deliverResponses() {
        while (!responses.empty()) {
            std::vector<std::vector<std::uint8_t>> pending;
            pending.swap(responses);
            for (const auto& response : pending)
                worker->work_response(lilv_instance_get_handle(instance), static_cast<std::uint32_t>(response.size()),
                                      response.data());
        }
    }
};

PeerPlugin::PeerPlugin(const std::string& uri, double sampleRate, int blockSize) : _impl(std::make_unique<Impl>()) {
    PeerWorld& peer = PeerWorld::shared();
    _impl->plugin = peer.find(uri);
    if (_impl->plugin == nullptr) throw std::runtime_error("the plug-in " + uri + " is not installed");
    // Must come before make(), which takes the audio buffers' length and the advertised maximum
    // block length from it.
    _impl->blockSize = blockSize;
    _impl->make(peer, sampleRate);
}

// The instance is deactivated and freed here, before `_impl` goes and takes the buffers it is
// connected to.
PeerPlugin::~PeerPlugin() {
    if (_impl->instance == nullptr) return;
    if (_impl->active) lilv_instance_deactivate(_impl->instance);
    lilv_instance_free(_impl->instance);
}

// Makes a trial plug-in and drops it, so a missing plug-in, an unmet feature and a refused
// instantiation all come back as the exception's text. It also asks for at least one audio input
// and output; nullopt means the plug-in can be used.
std::optional<std::string> PeerPlugin::unavailable(const std::string& uri) {
    try {
        PeerPlugin plugin(uri);
        if (plugin.audioInputs() == 0 || plugin.audioOutputs() == 0) return uri + " has no audio input and output";
    } catch (const std::exception& refusal) {
        return std::string(refusal.what());
    }
    return std::nullopt;
}

void PeerPlugin::activate() {
    lilv_instance_activate(_impl->instance);
    _impl->active = true;
}

// Writes into the buffer the port is connected to, so the next process() sees it. The value is not
// clamped to the port's range.
void PeerPlugin::setControl(std::string_view symbol, float value) {
    const Impl::ControlPort& port = _impl->controlPort(symbol);
    if (!port.isInput) throw std::runtime_error(uri() + " port \"" + std::string(symbol) + "\" is an output");
    _impl->controls[port.index] = value;
}

// For an output this is what the plug-in last wrote; before the first run it is the starting value
// from connectPorts().
float PeerPlugin::control(std::string_view symbol) const {
    return _impl->controls[_impl->controlPort(symbol).index];
}

int PeerPlugin::audioInputs() const { return static_cast<int>(_impl->audioIn.size()); }
int PeerPlugin::audioOutputs() const { return static_cast<int>(_impl->audioOut.size()); }

// The buffer stays the same from run to run, so the pointer can be kept for the plug-in's
// lifetime. An index out of range gives null.
float* PeerPlugin::in(int index) {
    return index >= 0 && index < audioInputs() ? _impl->audioIn[static_cast<std::size_t>(index)] : nullptr;
}

const float* PeerPlugin::out(int index) const {
    return index >= 0 && index < audioOutputs() ? _impl->audioOut[static_cast<std::size_t>(index)] : nullptr;
}

// Reads blockSize() samples from `block` and gives every audio input the same signal.
void PeerPlugin::feedMono(const float* block) {
    for (float* input : _impl->audioIn) std::copy_n(block, _impl->blockSize, input);
}

// Responses to the previous block's work are delivered first, between runs. The sequences are then
// reset, because a run may have overwritten their headers. Audio inputs are left alone: without
// new samples the plug-in is run on what its buffers still hold.
void PeerPlugin::process() {
    _impl->deliverResponses();
    for (const Impl::ResetSequence& sequence : _impl->sequences) Impl::resetSequence(sequence);
    lilv_instance_run(_impl->instance, static_cast<std::uint32_t>(_impl->blockSize));
    // Both the worker interface and its end_run are optional.
    if (_impl->worker != nullptr && _impl->worker->end_run != nullptr)
        _impl->worker->end_run(lilv_instance_get_handle(_impl->instance));
}

std::string PeerPlugin::uri() const { return _impl->uri(); }
int PeerPlugin::workRequests() const { return _impl->workRequests; }
int PeerPlugin::blockSize() const { return _impl->blockSize; }

#else

namespace {
const char* const noHost = "this build has no LV2 host library (pkg-config lilv-0)";
}

// Empty but complete, as the unique_ptr to it needs where the destructor is defined.
struct PeerPlugin::Impl {};

// Always throws, so no object exists on which the members below could be called; they are defined
// so that callers still link.
PeerPlugin::PeerPlugin(const std::string&, double, int) { throw std::runtime_error(noHost); }
PeerPlugin::~PeerPlugin() = default;
// Gives the reason for any URI without throwing, so a caller can skip the plug-in just as it would
// one that is not installed.
std::optional<std::string> PeerPlugin::unavailable(const std::string&) { return std::string(noHost); }
void PeerPlugin::activate() {}
void PeerPlugin::setControl(std::string_view, float) {}
float PeerPlugin::control(std::string_view) const { return 0.0f; }
int PeerPlugin::audioInputs() const { return 0; }
int PeerPlugin::audioOutputs() const { return 0; }
float* PeerPlugin::in(int) { return nullptr; }
const float* PeerPlugin::out(int) const { return nullptr; }
void PeerPlugin::feedMono(const float*) {}
void PeerPlugin::process() {}
std::string PeerPlugin::uri() const { return {}; }
int PeerPlugin::workRequests() const { return 0; }
int PeerPlugin::blockSize() const { return 0; }

#endif

}  // namespace brellin::bench
