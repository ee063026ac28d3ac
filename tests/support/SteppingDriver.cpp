/*
 * Renders engine blocks on demand, either inline on the calling thread or by raising a request
 * count that a single persistent thread works off while the caller waits. setup has to run before
 * step, because it stores the engine and sizes the input buffers, and step also requires start.
 * The mutex covers the flags and the request count; the input buffers are used without it, which
 * works because step writes them before it requests a block and returns only once the count is
 * back at zero.
 */
#include "tests/support/SteppingDriver.h"

#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/FlushToZero.h"
#include "Platform/Precondition.h"
#include "Platform/RealtimeThread.h"
#include "Platform/SerialQueue.h"
#include "tests/support/AllocationGuard.h"

#include <algorithm>
#include <utility>

namespace fuzzmoor::test {

SteppingDriver::SteppingDriver() : SteppingDriver(Options{}) {}

SteppingDriver::SteppingDriver(Options options) : _options(options) {}

SteppingDriver::~SteppingDriver() {
    {
        // The lock must be released before the join, since the render thread needs the mutex to
        // wake from its wait and see the quit flag.
        std::lock_guard lock(_mutex);
        _quit = true;
    }
    _changed.notify_all();
    if (_thread.joinable()) _thread.join();
}

void SteppingDriver::setup(brellin::SynthesisEngine& engine) {
    // Counted before the stored error is thrown, so a failed setup counts too.
    ++_setupCount;
    if (_setupError) std::rethrow_exception(std::exchange(_setupError, nullptr));
    _engine = &engine;
    _inputChannels = static_cast<std::size_t>(engine.numInputChannels());
    _inputStorage.assign(_inputChannels, std::vector<float>(static_cast<std::size_t>(engine.blockSize()), 0.0f));
    _inputViews.assign(_inputChannels, std::span<const float>());
}

void SteppingDriver::start() {
    if (_startError) std::rethrow_exception(std::exchange(_startError, nullptr));
    std::lock_guard lock(_mutex);
    _started = true;
    _startDrainPending = true;
}

void SteppingDriver::stop() {
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return !_rendering && _requested == 0; });
    _started = false;
}

bool SteppingDriver::isStarted() const {
    std::lock_guard lock(_mutex);
    return _started;
}

std::thread::id SteppingDriver::renderThreadId() const {
    std::lock_guard lock(_mutex);
    // With an own render thread this is a default id until the first rendered block has created
    // that thread.
    return _options.ownRenderThread ? _threadId : std::this_thread::get_id();
}

void SteppingDriver::renderOne() {
    std::optional<AllocationGuard::ThreadScope> guard;
    if (_guardRender) guard.emplace();
    _engine->processBlock(_inputViews);
}

void SteppingDriver::threadMain() {
    platform::setRealtimeThreadMark(true);
    platform::enableFlushToZero();
    std::unique_lock lock(_mutex);
    for (;;) {
        _changed.wait(lock, [&] { return _quit || _requested > 0; });
        if (_quit) return;
        _rendering = true;
        // Rendering runs unlocked so that isStarted and stop can take the mutex meanwhile; the
        // count drops only afterwards, so a waiting step cannot return mid-block.
        lock.unlock();
        renderOne();
        lock.lock();
        _rendering = false;
        --_requested;
        _changed.notify_all();
    }
}

void SteppingDriver::step(int blocks, const std::vector<std::vector<float>>& input) {
    platform::precondition(_engine != nullptr && isStarted(), "step() needs a started driver");
    const std::size_t blockSize = static_cast<std::size_t>(_engine->blockSize());
    for (std::size_t i = 0; i < _inputChannels; ++i) {
        // With a block size of 512, an array of 100 samples gives a view of 100, one of 600 is cut
        // to 512, and a missing channel gives an empty view. Every block of this step gets the
        // same samples.
        const std::size_t length = i < input.size() ? std::min(blockSize, input[i].size()) : 0;
        std::copy_n(i < input.size() ? input[i].data() : nullptr, length, _inputStorage[i].data());
        _inputViews[i] = std::span<const float>(_inputStorage[i].data(), length);
    }
    bool settle = false;
    {
        std::lock_guard lock(_mutex);
        settle = std::exchange(_startDrainPending, false);
    }
    if (settle) {
        // The engine's start has a release drain due at once on its free
        // worker. Letting it run before the first block means every later
        // drain is one the test caused by moving the engine's clock, however
        // late the scheduler would have run that worker.
        const AllocationGuard::Pause bookkeeping;
        _engine->freeWorker().sync([] {});
    }
    for (int b = 0; b < blocks; ++b) {
        if (!_options.ownRenderThread) {
            // The caller's thread is the test's: it gets its mark and its
            // floating-point modes back after each block.
            const platform::ScopedRealtimeMark mark;
            const platform::ScopedFlushToZero flushToZero;
            renderOne();
            continue;
        }
        std::unique_lock lock(_mutex);
        if (!_thread.joinable()) {
            // Created with the mutex held, so the new thread cannot pass its first lock until the
            // wait below releases it.
            _thread = std::thread([this] { threadMain(); });
            _threadId = _thread.get_id();
        }
        ++_requested;
        _changed.notify_all();
        _changed.wait(lock, [&] { return _requested == 0; });
    }
}

}  // namespace fuzzmoor::test
