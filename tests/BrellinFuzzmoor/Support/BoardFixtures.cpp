/*
 * Renders test audio to files and fills boards with pedals made by type name. renderPluckedString
 * runs an engine offline, from a loop source through an optional chain to output 0, and trims the
 * result to the frames asked for. loopedPluckedString repeats such a render in memory, and
 * renderRegisteredBoardOverPlucks feeds one through a board built by addRegisteredPedals. Files go
 * into the folder or path the caller passes.
 */
#include "tests/BrellinFuzzmoor/Support/BoardFixtures.h"

#include "BrellinFuzzmoor/Board/FeedPassThrough.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/TestLoopSource.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/AudioFiles/WavFileReader.h"
#include "BrellinSynth/AudioFiles/WavFileWriter.h"
#include "BrellinSynth/Drivers/NRTDriver.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "tests/BrellinFuzzmoor/Support/BoardRig.h"
#include "tests/support/DrainedMainExecutor.h"
#include "tests/support/StubAudioDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

using namespace brellin;

namespace fuzzmoor::test {

namespace {

constexpr int blockSize = 512;

/// Copies the first `frames` frames of the mono file at `from` into a new file at `to`.
void copyFrames(const std::filesystem::path& from, const std::filesystem::path& to, std::int64_t frames) {
    WavFileReader reader(from);
    // The count must be mono because the writer below is opened with one channel. A longer file is
    // fine, since the surplus is simply not read.
    if (reader.channels() != 1 || reader.frameCount() < frames)
        throw std::runtime_error("the offline render is shorter than asked for");
    const std::vector<float> samples = reader.read(frames);
    WavFileWriter writer(to, 1, reader.sampleRate(), WavEncoding::float32);
    writer.write(samples.data(), frames);
    writer.finalize();
}

}  // namespace

std::filesystem::path renderPluckedString(const TempFolder& folder, const PluckedStringRender& render) {
    const std::filesystem::path path = folder / render.fileName;
    // The driver renders whole blocks; the file keeps the frames asked for.
    const std::filesystem::path whole = folder / (render.fileName + ".blocks.wav");
    {
        // Declared before the engine, so it is destroyed after the engine handle of this block,
        // whose configuration uses its clock. The block ends before the rendered file is opened
        // for reading.
        DrainedMainExecutor main;
        // The driver takes its length in seconds: 48'000 frames at a rate of 48'000 give 1.0. The
        // cast keeps the fraction when the division is not exact.
        SynthesisEngineConfig config = applicationConfig(std::make_unique<NRTDriver>(
            whole, static_cast<double>(render.frames) / render.sampleRate, AudioFileFormat::wavFloat32));
        config.blockSize = blockSize;
        config.controlBlockSize = 64;  // as on the device, not the driver's per-sample suggestion
        config.sampleRate = render.sampleRate;
        config.numOutputChannels = 1;
        config.numInputChannels = 0;
        config.clock = main.sharedClock();
        const std::shared_ptr<SynthesisEngine> engine = SynthesisEngine::make(std::move(config));

        // The source plays into a bus of its own rather than the output, so that a chain can
        // process the signal before it is heard.
        const AudioBus loopBus = engine->busAllocator().allocateAudioBus(1);
        const int loopIndex = static_cast<int>(loopBus.index);
        engine->add(std::make_shared<TestLoopSource>(
                        TestLoopSource::Parameters{.targetBus = loopIndex, .sampleRate = render.sampleRate}),
                    NodePosition::tail(engine->mainGroup()));
        // A chain adds its nodes here and returns the index of the bus that holds its result. With
        // no chain, the loop bus is passed on directly.
        const int last = render.chain ? render.chain(engine, loopIndex) : loopIndex;
        // Added last and at the tail, so within a block it runs after the source, and after chain
        // nodes placed at the tail, and copies what they have just written.
        engine->add(std::make_shared<FeedPassThrough>(FeedPassThrough::Parameters{.inputBusIndex = last,
                                                                                  .outputBusIndex = 0}),
                    NodePosition::tail(engine->mainGroup()));
        engine->start();  // the whole render happens here
        engine->stop();
    }
    // At 48'000 frames, blocks of 512 make 93.75, so 94 whole blocks are 48'128 frames and the
    // last 128 are dropped. The longer file may only be removed after this copy.
    copyFrames(whole, path, render.frames);
    std::filesystem::remove(whole);
    return path;
}

std::vector<float> loopedPluckedString(const TempFolder& folder, int blocks) {
    brellin::WavFileReader reader(renderPluckedString(folder, {.frames = 48'000, .chain = {}}));
    const std::vector<float> once = reader.read(reader.frameCount());
    // The result is a whole number of repeats, not cut to length: 100 blocks are 51'200 frames, so
    // two repeats give 96'000 samples. Zero blocks give an empty vector.
    const auto frames = static_cast<std::size_t>(blocks) * 512;
    std::vector<float> looped;
    looped.reserve(frames + once.size());
    while (looped.size() < frames) looped.insert(looped.end(), once.begin(), once.end());
    return looped;
}

void writeSineWav(const std::filesystem::path& path, const SineWav& sine) {
    // The phase is computed afresh from n, so no error builds up over a long file. At 1000 Hz and
    // a rate of 48'000, sample 12 is a quarter period in and equals the level.
    std::vector<float> samples(static_cast<std::size_t>(sine.frames));
    for (std::int64_t n = 0; n < sine.frames; ++n)
        samples[static_cast<std::size_t>(n)] = static_cast<float>(
            sine.level * std::sin(2.0 * std::numbers::pi * sine.frequency * static_cast<double>(n) / sine.sampleRate));
    WavFileWriter writer(path, 1, sine.sampleRate, WavEncoding::float32);
    writer.write(samples.data(), sine.frames);
    writer.finalize();
}

std::vector<std::shared_ptr<Pedal>> addRegisteredPedals(PedalBoard& board, const std::vector<std::string>& types) {
    std::vector<std::shared_ptr<Pedal>> pedals;
    for (const std::string& type : types) {
        std::shared_ptr<Pedal> pedal = PedalRegistry::makePedal(type);
        // An unknown type is recorded as a failure but does not stop the loop. The returned list
        // is then shorter than `types`, so the indices of the two no longer match.
        EXPECT_NE(pedal, nullptr) << type;
        if (pedal == nullptr) continue;
        board.add(pedal);
        pedals.push_back(pedal);
    }
    return pedals;
}

void renderRegisteredBoardOverPlucks(const TempFolder& folder, const std::vector<std::string>& types,
                                     std::int64_t frames, std::vector<float>& samples) {
    const std::filesystem::path plucks = renderPluckedString(folder, {.frames = 96'000, .chain = {}});
    const std::filesystem::path rendered = folder / "board.wav";
    renderBoardOffline({.input = plucks,
                        .output = rendered,
                        .build = [&types](PedalBoard& board) { addRegisteredPedals(board, types); },
                        .frames = frames});
    // Fatal assertions need a function that returns void, which is why the samples come back
    // through a reference. A failure ends this helper but not its caller.
    ASSERT_NO_FATAL_FAILURE(readRenderedFloatFile(rendered, frames, samples));
}

}  // namespace fuzzmoor::test
