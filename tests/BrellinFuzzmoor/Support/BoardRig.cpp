/*
 * Plays a pedal board through a fixed chain, either block by block on a stepping driver or in one
 * go from file to file, and checks what came out. Both ways share the same two helpers: one makes
 * the board behind its input pass-through, the other puts the output stage after it. The board has
 * to be built between the two, because the output stage takes the board's output buses and tail
 * node as they are when it is attached. Removal begins with the output stage, then tears down the
 * board, then takes out the pass-through.
 */
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"

#include "BrellinFuzzmoor/Board/BoardOutputMaster.h"
#include "BrellinFuzzmoor/Board/HardwareInputPassThrough.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "BrellinSynth/Buses/BusAllocator.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/TriggerListener.h"
#include "BrellinSynth/Engine/Nodes/NodePosition.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "tests/support/GuardedRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <stdexcept>
#include <utility>

using namespace brellin;

namespace fuzzmoor::test {

namespace {

/// The chain every board of the rig sits in: input channel 0 through a
/// pass-through into the head bus, the board, the output stage.
struct BoardChain {
    std::shared_ptr<PedalBoard> board;
    std::shared_ptr<HardwareInputPassThrough> input;

    // The board is made first because the pass-through needs its head bus. Input buses follow the
    // outputs in the engine's numbering, so with two outputs input channel 0 is bus 2; asking the
    // engine keeps this right when the configuration is adjusted.
    BoardChain(const std::shared_ptr<SynthesisEngine>& engine, std::shared_ptr<BrellinClock> clock)
        : board(std::make_shared<PedalBoard>(engine, std::move(clock))) {
        const int liveInputBus = engine->numOutputChannels();  // input channel 0
        input = std::make_shared<HardwareInputPassThrough>(HardwareInputPassThrough::Parameters{
            .inputBusIndex = liveInputBus, .outputBusIndex = static_cast<int>(board->headBus().index)});
        engine->add(input, NodePosition::tail(engine->mainGroup()));
        board->setHeadInputNode(input);
    }
};

/// The output stage after the board's tail node, reading the board's tails and
/// its head bus as the dry input.
std::shared_ptr<BoardOutputMaster> attachOutputStage(SynthesisEngine& engine, const std::shared_ptr<PedalBoard>& board) {
    // The bus numbers are copied once, here. A board without a right output leaves the right bus
    // unset, while the stage still writes outputs 0 and 1.
    BoardOutputMaster::Buses buses{
        .boardOutputBus = static_cast<int>(board->outputBus().index),
        .boardOutputBusRight = std::nullopt,
        .dryInputBus = static_cast<int>(board->headBus().index),
        .outputLeftBus = 0,
        .outputRightBus = 1,
    };
    if (const auto right = board->outputBusRight()) buses.boardOutputBusRight = static_cast<int>(right->index);
    auto output = std::make_shared<BoardOutputMaster>(buses);
    engine.add(output, NodePosition::after(board->tailNode()));
    board->setOutputMaster(output);
    return output;
}

/// Reports each block to the offline render's trigger listener, whose drain
/// runs on the rendering (main) thread between blocks: the one way to act
/// between the blocks of an offline render.
class BlockTicker final : public Synthesizer {
public:
    // Ties the ticker's events to the handler renderBoardOffline registers; both sides use this
    // constant.
    static constexpr std::int32_t triggerId = 0x7EC7;

    explicit BlockTicker(SynthesisEngine& engine) : _engine(engine) {}

    // Only the segment at offset 0 reports, so a block gives one tick however many segments it is
    // split into. The value is the 0-based number of the block now being rendered, not of the next
    // one.
    void evaluate(const SynthGraph& graph, int) override {
        if (graph.busOffset != 0) return;  // a block's later segments
        _engine.triggerQueue().enqueue(TriggerEvent{.id = triggerId, .value = static_cast<double>(_blocks++)});
    }

private:
    SynthesisEngine& _engine;
    std::int64_t _blocks = 0;
};

}  // namespace

BoardRig::BoardRig(std::function<void(SynthesisEngineConfig&)> adjust)
    : _rig([&adjust](SynthesisEngineConfig& config) {
          config.numOutputChannels = 2;
          config.numInputChannels = 1;
          config.controlBlockSize = controlBlockSize;
          // Runs after the defaults are set, so it can override any of them.
          if (adjust) adjust(config);
      }) {
    _rig.engine->start();
    _clock = std::make_shared<BrellinClock>(_rig.engine, bpm);
    makeBoard();
}

BoardRig::~BoardRig() {
    removeChain();
    // A test may have stopped the engine itself; the drain and stop are then skipped.
    if (_rig.engine->isRunning()) _rig.drainFreesAndStop();
}

void BoardRig::makeBoard() {
    // Taken before the chain allocates any bus, so that a test can compare it with the list after
    // a teardown and see whether every bus came back.
    _freeListBeforeBoard = _rig.engine->busAllocator().audioFreeList();
    BoardChain chain(_rig.engine, _clock);
    _board = std::move(chain.board);
    _input = std::move(chain.input);
}

BoardOutputMaster& BoardRig::attachOutput() {
    if (_output) throw std::logic_error("the board rig's output stage is already attached");
    _output = attachOutputStage(*_rig.engine, _board);
    return *_output;
}

void BoardRig::removeChain() {
    // The output stage goes while the board whose buses it reads still stands. Resetting the
    // pointer is also what lets attachOutput() run again after a rebuild; the board and input
    // pointers stay until makeBoard() replaces them.
    if (_output) _rig.engine->remove(_output);
    _output.reset();
    if (_board) _board->teardown();
    if (_input) _rig.engine->remove(_input);
}

void BoardRig::rebuild(const std::function<void(PedalBoard&)>& build) {
    removeChain();
    makeBoard();
    if (build) build(*_board);
    attachOutput();
}

void BoardRig::setInput(Signal signal) { _channel0.setSignal(std::move(signal)); }

void BoardRig::setInput(std::vector<float> samples) {
    setInput([samples = std::move(samples)](std::int64_t n) {
        // Frames past the end read as silence instead of indexing beyond the vector.
        return n < static_cast<std::int64_t>(samples.size()) ? static_cast<double>(samples[n]) : 0.0;
    });
}

void BoardRig::step() { _channel0.step(*_rig.driver); }

std::vector<std::vector<float>> BoardRig::render(int blocks, const std::vector<int>& buses,
                                                 const BeforeBlock& beforeBlock) {
    if (!_output) attachOutput();
    return _channel0.render(*_rig.engine, *_rig.driver, blocks, buses, beforeBlock);
}

std::vector<std::vector<float>> BoardRig::renderGuarded(int blocks, const std::vector<int>& buses,
                                                        const BeforeBlock& beforeBlock) {
    // Attached before guardedRender starts, so that making the output stage stays outside the
    // guarded stretch; render() then finds it in place.
    if (!_output) attachOutput();
    return guardedRender(*_rig.driver, [&] { return render(blocks, buses, beforeBlock); });
}

std::vector<std::vector<float>> BoardRig::renderGuardedInRuns(int blocks, int run, const std::vector<int>& buses,
                                                               const BeforeBlock& beforeBlock,
                                                               const std::function<void()>& betweenRuns) {
    std::vector<std::vector<float>> heard(buses.size());
    // `run` must be positive or the loop never advances. Ten blocks in runs of 4 render as 4, 4
    // and 2, and block 1 of the second run reaches `beforeBlock` as 5. `betweenRuns` also follows
    // the last run.
    for (int first = 0; first < blocks; first += run) {
        const auto out = renderGuarded(std::min(run, blocks - first), buses, [&](int b) {
            if (beforeBlock) beforeBlock(first + b);
        });
        for (std::size_t bus = 0; bus < buses.size(); ++bus)
            heard[bus].insert(heard[bus].end(), out[bus].begin(), out[bus].end());
        if (betweenRuns) betweenRuns();
    }
    return heard;
}

void BoardRig::releaseRemoved() {
    // The block has to come first: until the render has unlinked a removed node, the drain has
    // nothing of it to release.
    step();
    SynthesisEngine& engine = *_rig.engine;
    engine.freeWorker().sync([&engine] { engine.drainReleaseQueues(); });
}

void renderBoardOffline(const OfflineBoardRender& render) {
    std::int64_t frames = 0;
    {
        WavFileReader reader(render.input);
        frames = render.frames.value_or(reader.frameCount());
    }
    if (frames <= 0) throw std::invalid_argument("an offline board render needs at least one frame");

    // The driver renders whole blocks; the file keeps the frames asked for.
    std::filesystem::path whole = render.output;
    // Appends to the file name: "out.wav" gives "out.wav.blocks.wav" beside it.
    whole += ".blocks.wav";
    {
        DrainedMainExecutor main;
        auto driver = std::make_unique<NRTDriver>(whole, static_cast<double>(frames) / BoardRig::sampleRate,
                                                  AudioFileFormat::wavFloat32, render.input);
        // Taken before the driver is moved into the configuration, since the trigger listener is
        // set on it later.
        NRTDriver& nrt = *driver;
        SynthesisEngineConfig config = applicationConfig(std::move(driver));
        config.blockSize = BoardRig::blockSize;
        config.controlBlockSize = BoardRig::controlBlockSize;  // as on the device, not the driver's per-sample suggestion
        config.sampleRate = BoardRig::sampleRate;
        config.numOutputChannels = 2;
        config.numInputChannels = 1;
        config.clock = main.sharedClock();
        const std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(std::move(config));

        std::shared_ptr<TriggerListener> ticks;
        std::shared_ptr<BlockTicker> ticker;
        if (render.beforeBlock) {
            ticks = TriggerListener::make(engine);
            ticks->addHandler(BlockTicker::triggerId, [&render](const TriggerEvent& event, TriggerContext&) {
                // A tick from block n is handled once that block is rendering or done, so it
                // announces block n + 1. Block 0 has no tick before it, which is why
                // `beforeBlock(0)` is called directly, after the board is built and before the
                // engine starts.
                render.beforeBlock(static_cast<std::int64_t>(event.value) + 1);
            });
            nrt.setTriggerListener(ticks);
            ticker = std::make_shared<BlockTicker>(*engine);
            engine->add(ticker, NodePosition::head(engine->mainGroup()));
        }
        BoardChain chain(engine, std::make_shared<BrellinClock>(engine, BoardRig::bpm));
        if (render.build) render.build(*chain.board);
        const auto output = attachOutputStage(*engine, chain.board);
        if (render.beforeBlock) render.beforeBlock(0);
        engine->start();  // the whole render happens here
        engine->stop();
        if (ticker) engine->remove(ticker);
        if (ticks) ticks->detach();
        engine->remove(output);
        chain.board->teardown();
        engine->remove(chain.input);
    }

    WavFileReader reader(whole);
    // A longer file is normal: 72,100 frames asked for take 141 blocks, or 72,192 frames. Only the
    // first `frames` are read and copied to the output.
    if (reader.channels() != 2 || reader.frameCount() < frames)
        throw std::runtime_error("the offline board render is shorter than asked for");
    const std::vector<float> samples = reader.read(frames);
    WavFileWriter writer(render.output, 2, reader.sampleRate(), WavEncoding::float32);
    writer.write(samples.data(), frames);
    writer.finalize();
    std::filesystem::remove(whole);
}

// The samples come back through a parameter because gtest's ASSERT macros need a void function. A
// failed one returns only from here, so callers must check for a fatal failure before using
// `samples`, which is left untouched if the frame count differs.
void readRenderedFloatFile(const std::filesystem::path& file, std::int64_t frames, std::vector<float>& samples) {
    brellin::WavFileReader reader(file);
    EXPECT_EQ(reader.channels(), 2);
    EXPECT_EQ(reader.sampleRate(), 48000.0);
    EXPECT_EQ(reader.encoding(), brellin::WavEncoding::float32);
    ASSERT_EQ(reader.frameCount(), frames);
    samples = reader.read(frames);
    ASSERT_EQ(static_cast<std::int64_t>(samples.size()), 2 * frames);
}

void expectWholeBlocksAllFinite(const std::vector<std::vector<float>>& heard, int blocks) {
    for (std::size_t bus = 0; bus < heard.size(); ++bus) {
        const std::vector<float>& side = heard[bus];
        ASSERT_EQ(side.size(), static_cast<std::size_t>(blocks) * BoardRig::blockSize) << "bus " << bus;
        for (std::size_t n = 0; n < side.size(); ++n)
            ASSERT_TRUE(std::isfinite(side[n])) << "bus " << bus << ", frame " << n;
    }
}

void expectPlucksEachThird(const std::vector<float>& samples, int channels, const PluckChecks& checks) {
    for (std::size_t n = 0; n < samples.size(); ++n) {
        ASSERT_TRUE(std::isfinite(samples[n])) << "sample " << n;
        ASSERT_NE(std::fpclassify(samples[n]), FP_SUBNORMAL) << "sample " << n;
        if (checks.peak) {
            ASSERT_LE(std::abs(samples[n]), *checks.peak) << "sample " << n;
        }
    }
    constexpr std::size_t third = 16'000;
    // Within a third, windows start at 0, 600 and so on up to 13,200, 23 in all. Overlapping them
    // keeps a pluck that straddles one window's edge from being missed.
    constexpr std::size_t window = 2'400;  // 50 ms, stepped a quarter at a time
    const auto width = static_cast<std::size_t>(channels);
    const std::size_t frames = samples.size() / width;
    for (const int channel : checks.heardChannels) {
        // `from` and `length` are in frames; the index picks one channel out of the interleaving,
        // so frame 3 of channel 1 in stereo is sample 7. Ten times the log of the mean square
        // equals the RMS level in dB, and silence gives minus infinity, which fails any finite
        // threshold.
        const auto rmsDbfs = [&](std::size_t from, std::size_t length) {
            double energy = 0.0;
            for (std::size_t n = from; n < from + length; ++n) {
                const double v = samples[n * width + static_cast<std::size_t>(channel)];
                energy += v * v;
            }
            return 10.0 * std::log10(energy / static_cast<double>(length));
        };
        // A partial last third is not judged, and fewer than 16,000 frames get no level check at
        // all. The length of a third assumes 48 kHz.
        for (std::size_t t = 0; (t + 1) * third <= frames; ++t) {
            EXPECT_GT(rmsDbfs(t * third, third), checks.heardAboveDbfs) << "channel " << channel << ", third " << t;
            if (!checks.pluckAboveDbfs) continue;
            double loudest = -400.0;
            for (std::size_t n = t * third; n + window <= (t + 1) * third; n += window / 4)
                loudest = std::max(loudest, rmsDbfs(n, window));
            EXPECT_GT(loudest, *checks.pluckAboveDbfs) << "the pluck on channel " << channel << ", third " << t;
        }
    }
}

}  // namespace fuzzmoor::test
