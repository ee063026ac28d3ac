/*
 * Pulls generators on an engine through one open segment, kept in `_graph`: beginSegment() stores
 * it, pullAgain() pulls through it and joinBranch() takes its frame range from it. The recording
 * pulls copy results into vectors, while pullRoots() drops them. Between enterBranch() and
 * leaveBranch(), new graphs carry raw pointers to buffers the harness owns, so a graph copied out
 * then must not be used after leaveBranch().
 */
#include "tests/support/GeneratorHarness.h"

#include "Platform/Precondition.h"
#include "tests/support/SteppingDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace fuzzmoor::test {

using brellin::BlockResult;
using brellin::SynthGraph;

std::vector<GeneratorHarness::Segment> GeneratorHarness::splitBlock(int blockSize, std::initializer_list<int> cuts) {
    std::vector<Segment> segments;
    int begin = 0;
    for (int cut : cuts) {
        // `begin` starts at 0, so a cut at 0, a repeated cut or one at the block size is refused,
        // and no cut can produce an empty segment.
        platform::precondition(cut > begin && cut < blockSize, "splitBlock: cuts must increase inside the block");
        segments.push_back({begin, cut - begin});
        begin = cut;
    }
    // The tail after the last cut: 512 with cuts 100 and 300 gives {0, 100}, {100, 200} and {300,
    // 212}; without cuts it is the whole block.
    segments.push_back({begin, blockSize - begin});
    return segments;
}

GeneratorHarness::GeneratorHarness() : GeneratorHarness(Options{}) {}

GeneratorHarness::GeneratorHarness(Options options) {
    SteppingDriver::Options driverOptions;
    driverOptions.suggestedControlBlockSize = options.controlBlockSize;
    auto driver = std::make_unique<SteppingDriver>(driverOptions);
    _engine = brellin::SynthesisEngine::make(brellin::SynthesisEngineConfig{
        .blockSize = options.blockSize,
        .controlBlockSize = std::nullopt,
        .sampleRate = options.sampleRate,
        .numOutputChannels = options.numOutputChannels,
        .numInputChannels = options.numInputChannels,
        .numAudioBuses = options.numAudioBuses,
        .numControlBuses = options.numControlBuses,
        .eventQueueCapacity = 64,
        .maxEventsPerBlock = 16,
        .driver = std::move(driver),
    });
    _engine->allocateBusStorage();
    // Until the first beginSegment() the open segment is empty, so pullAgain() without a count
    // asks for 0 samples.
    _graph = SynthGraph(_engine.get(), 0, 0);
}

GeneratorHarness::~GeneratorHarness() = default;

// ---- Buses -------------------------------------------------------------------

std::span<float> GeneratorHarness::audioBus(std::int64_t index) {
    platform::precondition(index >= 0 && index < _engine->numAudioBuses(), "GeneratorHarness: no such audio bus");
    return {_engine->audioBus(index), static_cast<std::size_t>(_engine->blockSize())};
}

std::vector<float> GeneratorHarness::audioBusSamples(std::int64_t index, int offset, std::optional<int> count) const {
    // audioBus() is non-const because its span is writable; the cast borrows its index check, and
    // the span is only read here.
    auto& self = const_cast<GeneratorHarness&>(*this);
    const std::span<float> bus = self.audioBus(index);
    const int n = count.value_or(blockSize() - offset);
    // At offset 500 in a 512-frame block the default count is 12. An offset past the block end
    // makes `n` negative and is refused too.
    platform::precondition(offset >= 0 && n >= 0 && n <= blockSize() - offset, "GeneratorHarness: range outside the block");
    return std::vector<float>(bus.begin() + offset, bus.begin() + offset + n);
}

void GeneratorHarness::setAudioBus(std::int64_t index, std::span<const float> samples, int offset) {
    const std::span<float> bus = audioBus(index);
    platform::precondition(offset >= 0 && samples.size() <= bus.size() - static_cast<std::size_t>(offset),
                           "GeneratorHarness: samples run past the block");
    std::copy(samples.begin(), samples.end(), bus.begin() + offset);
}

void GeneratorHarness::setAudioBus(std::int64_t index, std::initializer_list<float> samples, int offset) {
    // The explicit span selects the overload above, which does the range check.
    setAudioBus(index, std::span<const float>(samples.begin(), samples.size()), offset);
}

void GeneratorHarness::fillAudioBus(std::int64_t index, float value) {
    const std::span<float> bus = audioBus(index);
    std::fill(bus.begin(), bus.end(), value);
}

void GeneratorHarness::clearAudioBuses() {
    for (int b = 0; b < _engine->numAudioBuses(); ++b) fillAudioBus(b, 0.0f);
}

float& GeneratorHarness::controlBus(std::int64_t index) {
    platform::precondition(index >= 0 && index < _engine->numControlBuses(), "GeneratorHarness: no such control bus");
    return _engine->controlBuses()[index];
}

// ---- Segments ----------------------------------------------------------------

const SynthGraph& GeneratorHarness::beginSegment(Segment segment) {
    // The serial has to move before the graph is used, or the generators' caches would still
    // answer for the previous segment.
    nextSegment();
    _graph = graph(segment);
    // This refers to the stored member, so the next beginSegment() changes what an earlier caller
    // still holds.
    return _graph;
}

SynthGraph GeneratorHarness::graph(Segment segment) const {
    // No range check: tests of the generators' own checks open broken segments on purpose.
    SynthGraph made(_engine.get(), segment.busOffset, segment.length, _blockStartTime + segment.busOffset);
    // Outside a branch all three pointers are null.
    made.scratchBuses = _scratch.get();
    made.controlWrites = _controlWrites.get();
    made.triggerStaging = _triggerStaging.get();
    return made;
}

void GeneratorHarness::nextSegment() { _engine->advanceSegmentSerial(); }

std::vector<std::vector<double>> GeneratorHarness::record(const BlockResult& result, int count) {
    std::vector<std::vector<double>> channels;
    // A short result is reported but does not stop the test; a result with no channels is not
    // reported.
    if (result.channelCount > 0 && result.length < count)
        ADD_FAILURE() << "a pull of " << count << " samples returned channels of " << result.length;
    // Copies no more than the result holds: a count of 100 against a length of 64 records 64. The
    // inner max keeps the upper bound from falling below 0, which std::clamp requires.
    const int n = std::clamp(result.length, 0, std::max(count, 0));
    for (int c = 0; c < result.channelCount; ++c)
        channels.emplace_back(result.channel(c), result.channel(c) + n);
    return channels;
}

GeneratorHarness::Pulled GeneratorHarness::pull(const brellin::ValidGeneratorInput& input, Segment segment) {
    beginSegment(segment);
    return pullAgain(input);
}

std::vector<GeneratorHarness::Pulled> GeneratorHarness::pull(const brellin::ValidGeneratorInput& input,
                                                             const std::vector<Segment>& segments) {
    std::vector<Pulled> pulls;
    for (const Segment& segment : segments) pulls.push_back(pull(input, segment));
    return pulls;
}

GeneratorHarness::Pulled GeneratorHarness::pullAgain(const brellin::ValidGeneratorInput& input,
                                                     std::optional<int> count) {
    const int n = count.value_or(_graph.segmentLength);
    const BlockResult result = input.calculatedSamples(_graph, n);
    // The segment noted is the open one even when `count` differs: a count of 64 in a 100-sample
    // segment gives segment length 100 and channels of 64.
    return Pulled{{_graph.busOffset, _graph.segmentLength}, _engine->segmentSerial(), record(result, n)};
}

std::vector<GeneratorHarness::Segment> GeneratorHarness::variedSegments() {
    // Pairs are offset and length, not cut points: the second to fourth cover frames 0-99, 100-399
    // and 400-511 of one block. A single sample and an empty pull follow.
    return {{0, 512}, {0, 100}, {100, 300}, {400, 112}, {0, 1}, {0, 0}};
}

void GeneratorHarness::pullRoots(const std::vector<std::shared_ptr<brellin::Generator>>& roots, Segment segment) {
    // Opened once for all roots, so they share one serial, and an input common to several of them
    // is pulled within the same segment.
    const SynthGraph& graph = beginSegment(segment);
    for (const auto& root : roots) root->calculatedSamples(graph, segment.length);
}

void GeneratorHarness::pullRoots(const std::vector<std::shared_ptr<brellin::Generator>>& roots,
                                 const std::vector<Segment>& segments) {
    for (const Segment& segment : segments) pullRoots(roots, segment);
}

// ---- Parallel branch ---------------------------------------------------------

void GeneratorHarness::enterBranch(std::size_t controlWriteCapacity, std::size_t triggerCapacity) {
    // The stored graph is not updated here, so open a segment after entering before pulling
    // through it or joining.
    _scratch = std::make_unique<brellin::ScratchBuses>(_engine->numAudioBuses(), _engine->blockSize());
    _controlWrites = std::make_unique<brellin::ControlBusWrites>(controlWriteCapacity);
    _triggerStaging = std::make_unique<brellin::TriggerStaging>(triggerCapacity);
}

void GeneratorHarness::leaveBranch() {
    _scratch.reset();
    _controlWrites.reset();
    _triggerStaging.reset();
    // The stored graph outlives the buffers just freed; without these resets its pointers would
    // dangle.
    _graph.scratchBuses = nullptr;
    _graph.controlWrites = nullptr;
    _graph.triggerStaging = nullptr;
}

brellin::ScratchBuses& GeneratorHarness::scratchBuses() {
    platform::precondition(_scratch != nullptr, "GeneratorHarness: not inside a branch");
    return *_scratch;
}

brellin::ControlBusWrites& GeneratorHarness::controlWrites() {
    platform::precondition(_controlWrites != nullptr, "GeneratorHarness: not inside a branch");
    return *_controlWrites;
}

brellin::TriggerStaging& GeneratorHarness::triggerStaging() {
    platform::precondition(_triggerStaging != nullptr, "GeneratorHarness: not inside a branch");
    return *_triggerStaging;
}

void GeneratorHarness::joinBranch() {
    brellin::ScratchBuses& scratch = scratchBuses();
    // The range comes from the open segment, so join before opening the next one. A segment {100,
    // 200} mixes frames 100 to 299 only.
    const auto begin = static_cast<std::size_t>(_graph.busOffset);
    const auto length = static_cast<std::size_t>(_graph.segmentLength);
    for (int b = 0; b < scratch.numBuses(); ++b) {
        if (!scratch.isDirty(b)) continue;
        const std::span<float> from = scratch.bus(b).subspan(begin, length);
        const std::span<float> to = audioBus(b).subspan(begin, length);
        // Adds instead of copying, so what the engine bus already holds stays: 0.25 there and 0.5
        // in the scratch bus give 0.75.
        for (std::size_t k = 0; k < length; ++k) to[k] += from[k];
        // Without this, a later join over the same frames would add these samples again.
        std::fill(from.begin(), from.end(), 0.0f);
    }
    // Cleared only after the loop, which reads the flags to skip untouched buses.
    scratch.clearDirty();
    controlWrites().applyTo(_engine->controlBuses(), _engine->numControlBuses());
    // The engine is signalled only when at least one staged event was handed over.
    if (triggerStaging().handTo(*_engine) > 0) _engine->signalTrigger();
}

}  // namespace fuzzmoor::test
