#pragma once
// Two boards on one input, side by side: the router's source (a live input
// channel or its own test loop) writes its input bus, a splitter feeds the
// head buses of boards A and B through smoothed switches, and once the router
// is finalized a merger sums the two boards' tails into its mix bus and an
// output stage writes that mix to the hardware outputs 0 and 1.
//
//   ChainRouter router(engine, InputSource::liveInput(0), clock);
//   router.addToA(overdrive);
//   router.addToB(fuzz);
//   router.finalize();                 // no more pedals from here on
//   router.setMode(SplitMode::b);      // A fades out, B in
//   ...
//   router.teardown();                 // every router node out, every bus back
//
// The router's output is mono: a board that a widener made stereo has only
// its left tail merged. Every board's first pedal goes right after the
// splitter, so the board populated first ends last in the engine, and the
// merger goes after it.
//
// Every operation, the initialiser included, either completes or leaves the
// router, the engine and the bus allocator as they were. Main thread only.
#include "BrellinFuzzmoor/Board/InputSource.h"
#include "BrellinFuzzmoor/Board/SplitMode.h"
#include "BrellinSynth/Buses/AudioBus.h"

#include <memory>
#include <optional>

namespace brellin {
class BrellinClock;
class SynthesisEngine;
class Synthesizer;
class UIParamNode;
}  // namespace brellin

namespace fuzzmoor {

class BoardOutputMaster;
class Merger;
class Pedal;
class PedalBoard;
class Splitter;

class ChainRouter {
public:
    /// Builds the source, both boards and the splitter. Throws
    /// FuzzmoorError::liveInputRequiresInputChannels or
    /// inputChannelOutOfRange for a live channel the engine does not have,
    /// BusAllocatorError, or the engine's EngineAddError; then nothing of the
    /// router stays on the engine or in the allocator. `clock` may be null.
    ChainRouter(std::shared_ptr<brellin::SynthesisEngine> engine, InputSource inputSource,
                std::shared_ptr<brellin::BrellinClock> clock);
    ~ChainRouter();
    ChainRouter(const ChainRouter&) = delete;
    ChainRouter& operator=(const ChainRouter&) = delete;

    /// Appends `pedal` to board A (B) by the board's rules. Throws
    /// FuzzmoorError::routerAlreadyFinalized once finalized, leaving the pedal
    /// untouched, and whatever the board's add throws.
    void addToA(const std::shared_ptr<Pedal>& pedal);
    void addToB(const std::shared_ptr<Pedal>& pedal);

    SplitMode mode() const;
    void setMode(SplitMode mode);

    /// Adds the merger after the last node of the board populated first (the
    /// splitter when neither is) and the output stage after it. Throws
    /// BusAllocatorError or the engine's EngineAddError, leaving the router
    /// unfinalized. Once finalized, a further call does nothing.
    void finalize();
    /// Removes every node the router and its boards added and gives back every
    /// bus they took.
    void teardown();

    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }
    const std::shared_ptr<brellin::BrellinClock>& clock() const { return _clock; }
    const std::shared_ptr<PedalBoard>& boardA() const { return _boardA; }
    const std::shared_ptr<PedalBoard>& boardB() const { return _boardB; }
    /// The board that took a pedal first; none while both are empty.
    const std::shared_ptr<PedalBoard>& firstPopulatedBoard() const { return _firstPopulatedBoard; }
    const std::shared_ptr<brellin::Synthesizer>& source() const { return _source; }
    const std::shared_ptr<Splitter>& splitter() const { return _splitter; }
    /// Set by finalizing.
    const std::shared_ptr<Merger>& merger() const { return _merger; }
    const std::shared_ptr<BoardOutputMaster>& outputMaster() const { return _outputMaster; }
    const std::shared_ptr<brellin::UIParamNode>& masterGainNode() const { return _masterGainNode; }
    /// The split point; none after teardown.
    std::optional<brellin::AudioBus> routerInputBus() const { return _routerInputBus; }
    /// The merged signal, taken by finalizing.
    std::optional<brellin::AudioBus> routerMixBus() const { return _routerMixBus; }
    bool isFinalized() const { return _finalized; }

private:
    void build(const InputSource& inputSource);
    void addTo(const std::shared_ptr<PedalBoard>& board, const std::shared_ptr<Pedal>& pedal);

    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<brellin::BrellinClock> _clock;
    std::shared_ptr<PedalBoard> _boardA;
    std::shared_ptr<PedalBoard> _boardB;
    std::shared_ptr<Splitter> _splitter;
    std::shared_ptr<Merger> _merger;
    std::shared_ptr<brellin::UIParamNode> _masterGainNode;
    std::shared_ptr<brellin::Synthesizer> _source;
    std::optional<brellin::AudioBus> _routerInputBus;
    std::optional<brellin::AudioBus> _routerMixBus;
    std::shared_ptr<BoardOutputMaster> _outputMaster;
    std::shared_ptr<PedalBoard> _firstPopulatedBoard;
    bool _finalized = false;
};

}  // namespace fuzzmoor
