#pragma once
// A plug-in host in miniature: it owns an output buffer per channel of each
// bus (sized to the largest call), calls a render entry with frame counts from
// a table on a render thread of its own under the allocation guard (a test
// keeps an AllocationGuard alive, paused on its own thread, for the verdict),
// passes an
// event list built from (offset, bytes) pairs, serves input through the pull
// callback from a test signal, and records every frame it gets back.
//
//   TestPlugInHost host({.outputBusChannels = {2}, .maxFrames = 1024});
//   host.renderCalls(sizes, [&](TestPlugInHost::Call& call) {
//       return driver->render(call.frameCount, call.bus, call.buffers, call.timeStamp, call.pullInput);
//   });
//   host.recording(0, 1);  // bus 0, channel 1
//
// It also hosts a unit as a host does: found by its component description,
// its output format and frame maximum set, allocated, rendered through its
// render block, its state saved and restored as bytes.
//
//   host.load(registry, description);
//   host.setOutputFormat(0, {48000.0, 2});
//   host.allocate();
//   host.renderUnit(sizes);
//   const std::string saved = host.saveState();
#include "BrellinSynth/PlugIn/HostBuffer.h"
#include "BrellinSynth/PlugIn/HostTimeStamp.h"
#include "BrellinSynth/PlugIn/PullInput.h"
#include "BrellinSynth/PlugIn/RenderEvent.h"
#include "BrellinSynth/PlugIn/Unit.h"
#include "Platform/FlushToZero.h"
#include "tests/support/AllocationGuard.h"

#include <cfenv>
#include <cstdint>
#include <functional>
#include <numeric>
#include <optional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace fuzzmoor::test {

class TestPlugInHost {
public:
    struct Options {
        std::vector<int> outputBusChannels = {2};
        std::uint32_t maxFrames = 1024;
        int inputChannels = 0;                                  // of input bus 0
        std::function<float(std::int64_t frame, int channel)> input = {};  // the served signal
        /// Answer each pull with a buffer of the host's own holding this many frames.
        std::optional<std::uint32_t> answerWithOwnFrames = {};
    };

    struct Call {
        std::uint32_t frameCount;
        std::int64_t bus;
        brellin::plugin::HostBufferList& buffers;
        const brellin::plugin::HostTimeStamp* timeStamp;
        const brellin::plugin::RenderEvent* events;  // null without events
        const brellin::plugin::PullInput* pullInput;  // null without inputs
    };
    using RenderEntry = std::function<std::int32_t(Call&)>;

    explicit TestPlugInHost(Options options) : _options(std::move(options)) {
        for (const int channels : _options.outputBusChannels) {
            _stores.emplace_back(static_cast<std::size_t>(channels), std::vector<float>(_options.maxFrames + 1));
            _buffers.emplace_back(static_cast<std::size_t>(channels));
            _recordings.emplace_back(static_cast<std::size_t>(channels));
        }
        _ownInput.assign(std::max<std::size_t>(_options.answerWithOwnFrames.value_or(0), 1) *
                             static_cast<std::size_t>(std::max(_options.inputChannels, 1)), 0.0f);
        _pulledPointers.reserve(1 << 16);
    }

    /// Events for the next call only: (offset in the call, status, data1, data2).
    void setNextEvents(std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> events,
                       brellin::plugin::RenderEventType type = brellin::plugin::RenderEventType::midi) {
        _events.clear();
        for (const auto& [offset, bytes] : events) {
            brellin::plugin::RenderEvent event;
            event.eventSampleTime = _sampleTime + offset;
            event.eventType = type;
            for (std::size_t i = 0; i < 3 && i < bytes.size(); ++i) event.data[i] = bytes[i];
            _events.push_back(event);
        }
        for (std::size_t i = 0; i + 1 < _events.size(); ++i) _events[i].next = &_events[i + 1];
    }

    /// Renders a call per entry of `frameCounts` for `bus` on a fresh render
    /// thread, guarded, and returns the statuses. Frames of a failed call are
    /// not recorded.
    std::vector<std::int32_t> renderCalls(std::span<const std::uint32_t> frameCounts, const RenderEntry& entry,
                                          std::int64_t bus = 0) {
        // Setting up, making and joining the thread is the test's bookkeeping,
        // even when the calling thread is guarded too: only the render
        // thread's own work counts.
        const AllocationGuard::Pause bookkeeping;
        for (const std::uint32_t frames : frameCounts)
            if (frames > _options.maxFrames) throw std::invalid_argument("a call beyond the host's buffers");
        std::vector<std::int32_t> statuses;
        statuses.reserve(frameCounts.size());
        const std::size_t total = std::accumulate(frameCounts.begin(), frameCounts.end(), std::size_t{0});
        for (auto& bus : _recordings)
            for (auto& channel : bus) channel.reserve(channel.size() + total);
        std::thread render([&] {
            const AllocationGuard::ThreadScope guarded;
            for (const std::uint32_t frames : frameCounts) statuses.push_back(renderOne(frames, bus, entry));
        });
        render.join();
        return statuses;
    }

    // Hosting a unit.

    /// Instantiates the unit registered for `description` (on the main thread).
    void load(const brellin::plugin::ComponentRegistry& registry,
              const brellin::plugin::ComponentDescription& description) {
        _unit = registry.instantiate(description);
    }
    brellin::plugin::Unit& unit() const {
        if (!_unit) throw std::logic_error("no unit loaded");
        return *_unit;
    }
    void setOutputFormat(int bus, const brellin::plugin::Format& format) {
        unit().outputBusses()[static_cast<std::size_t>(bus)].setFormat(format);
    }
    /// The host's buffers bound what it can offer.
    void setMaximumFrames(std::uint32_t frames) {
        if (frames > _options.maxFrames) throw std::invalid_argument("beyond the host's buffers");
        unit().setMaximumFramesToRender(frames);
    }
    void allocate() { unit().allocateRenderResources(); }
    void deallocate() { unit().deallocateRenderResources(); }
    std::string saveState() const { return unit().fullStateData(); }
    void restoreState(std::string_view bytes) { unit().setFullStateData(bytes); }

    /// renderBlock through the unit's render block.
    std::vector<std::int32_t> renderUnit(std::span<const std::uint32_t> frameCounts, std::int64_t bus = 0) {
        return renderBlock(unit().internalRenderBlock(), frameCounts, bus);
    }
    /// renderCalls through `block`, the whole render guarded: nothing on the
    /// render thread may allocate, lock or wait.
    std::vector<std::int32_t> renderBlock(const brellin::plugin::RenderBlock& block,
                                          std::span<const std::uint32_t> frameCounts, std::int64_t bus = 0) {
        const AllocationGuard guard;
        const AllocationGuard::Pause onlyTheRenderThread;
        return renderCalls(
            frameCounts,
            [&](Call& call) {
                return block(nullptr, call.timeStamp, call.frameCount, call.bus, call.buffers, call.events,
                             call.pullInput);
            },
            bus);
    }

    const std::vector<float>& recording(int bus, int channel) const {
        return _recordings.at(static_cast<std::size_t>(bus)).at(static_cast<std::size_t>(channel));
    }
    /// The buffers of `bus` as the last call left them.
    std::span<const brellin::plugin::HostBuffer> buffers(int bus) const { return _buffers.at(static_cast<std::size_t>(bus)); }
    /// The data pointer of the first buffer handed to each pull.
    const std::vector<const void*>& pulledPointers() const { return _pulledPointers; }
    std::int64_t inputFramesServed() const { return _inputFrame; }
    /// False once a call returned with the thread's rounding or denormal modes changed.
    bool floatingPointModesKept() const { return _modesKept; }

private:
    std::int32_t renderOne(std::uint32_t frames, std::int64_t bus, const RenderEntry& entry) {
        const bool outOfRange = bus < 0 || bus >= static_cast<std::int64_t>(_buffers.size());
        const std::size_t b = outOfRange ? 0 : static_cast<std::size_t>(bus);
        auto& buffers = _buffers[b];
        for (std::size_t c = 0; c < buffers.size(); ++c)
            buffers[c] = {1, frames * 4, _stores[b][c].data()};
        brellin::plugin::HostBufferList list(buffers);
        const brellin::plugin::HostTimeStamp timeStamp{static_cast<double>(_sampleTime), 0, 1};
        auto pull = [this](std::uint32_t*, const brellin::plugin::HostTimeStamp&, std::uint32_t count, std::int64_t,
                           brellin::plugin::HostBufferList& input) { return serveInput(count, input); };
        const brellin::plugin::PullInput pullInput(pull);
        Call call{frames, bus, list, &timeStamp, _events.empty() ? nullptr : _events.data(),
                  _options.inputChannels > 0 ? &pullInput : nullptr};

        const int rounding = std::fegetround();
        const bool flushing = platform::isFlushToZeroEnabled();
        const std::int32_t status = entry(call);
        if (std::fegetround() != rounding || platform::isFlushToZeroEnabled() != flushing) _modesKept = false;
        _events.clear();
        _sampleTime += frames;
        if (status == 0 && !outOfRange)
            for (std::size_t c = 0; c < buffers.size(); ++c)
                _recordings[b][c].insert(_recordings[b][c].end(), _stores[b][c].begin(),
                                         _stores[b][c].begin() + frames);
        return status;
    }

    std::int32_t serveInput(std::uint32_t count, brellin::plugin::HostBufferList& input) {
        if (!input.empty() && _pulledPointers.size() < _pulledPointers.capacity())
            _pulledPointers.push_back(input[0].data);
        const std::uint32_t served = _options.answerWithOwnFrames.value_or(count);
        for (std::size_t c = 0; c < input.size(); ++c) {
            float* into = _options.answerWithOwnFrames ? _ownInput.data() + c * served : static_cast<float*>(input[c].data);
            for (std::uint32_t i = 0; i < served; ++i)
                into[i] = _options.input ? _options.input(_inputFrame + i, static_cast<int>(c)) : 0.0f;
            input[c].data = into;
            input[c].dataByteSize = served * 4;
        }
        _inputFrame += served;
        return 0;
    }

    Options _options;
    std::shared_ptr<brellin::plugin::Unit> _unit;
    std::vector<std::vector<std::vector<float>>> _stores;       // bus, channel, frames
    std::vector<std::vector<brellin::plugin::HostBuffer>> _buffers;
    std::vector<std::vector<std::vector<float>>> _recordings;
    std::vector<brellin::plugin::RenderEvent> _events;
    std::vector<float> _ownInput;
    std::vector<const void*> _pulledPointers;
    std::int64_t _sampleTime = 0;
    std::int64_t _inputFrame = 0;
    bool _modesKept = true;
};

}  // namespace fuzzmoor::test
