#pragma once
// One signal chain on the engine: a head bus the owner's input node writes,
// then segments appended in signal order, each wired onto the current tail
// bus (or pair of buses) and added to the engine right after the node before
// it, so the engine's node order is the signal order.
//
//   auto board = std::make_shared<PedalBoard>(engine, clock);
//   feed = ...;                                     // writes board->headBus()
//   engine->add(feed, ...);
//   board->setHeadInputNode(feed);
//   board->add(std::make_shared<Boost>(0, 0));      // reads the head bus
//   board->add(std::make_shared<Chorus>(0, 0));     // a widener: the board is stereo now
//   board->mergeToMono();
//   ...                                             // the owner adds the output stage after board->tailNode()
//   board->teardown();                              // every board node out, every bus back
//
// Every operation either completes or leaves the board, the engine and the
// bus allocator as they were; only the appended pedal's own fields (its sample
// rate, engine and clock, set before any check) may have changed.
//
// Main thread only.
#include "BrellinSynth/Buses/AudioBus.h"
#include "Platform/Uuid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brellin {
class BrellinClock;
class SynthesisEngine;
class Synthesizer;
class UIParamNode;
}  // namespace brellin

namespace fuzzmoor {

class BoardOutputMaster;
class BranchChain;
class Merger;
class Pedal;
class StereoSplitSection;
struct ParallelSection;

/// One step of a board, in signal order.
struct BoardSegment {
    enum class Kind { pedal, parallel, stereoSplit, stereoUnzip, mergeToMono };

    Kind kind = Kind::mergeToMono;
    /// Set for `pedal`.
    std::shared_ptr<Pedal> pedal;
    /// Set for `parallel`.
    std::shared_ptr<ParallelSection> parallel;
    /// Set for `stereoSplit` and `stereoUnzip`.
    std::shared_ptr<StereoSplitSection> stereoSection;

    static BoardSegment ofPedal(std::shared_ptr<Pedal> pedal) {
        return {.kind = Kind::pedal, .pedal = std::move(pedal), .parallel = {}, .stereoSection = {}};
    }
    static BoardSegment ofParallel(std::shared_ptr<ParallelSection> section) {
        return {.kind = Kind::parallel, .pedal = {}, .parallel = std::move(section), .stereoSection = {}};
    }
    static BoardSegment ofStereo(Kind kind, std::shared_ptr<StereoSplitSection> section) {
        return {.kind = kind, .pedal = {}, .parallel = {}, .stereoSection = std::move(section)};
    }
    static BoardSegment merge() { return {}; }
};

class PedalBoard {
public:
    static constexpr const char* defaultLabel = "Board";

    /// Takes the head bus from the engine's bus allocator (BusAllocatorError
    /// when none is free). `clock` may be null.
    PedalBoard(std::shared_ptr<brellin::SynthesisEngine> engine, std::shared_ptr<brellin::BrellinClock> clock);
    ~PedalBoard();
    PedalBoard(const PedalBoard&) = delete;
    PedalBoard& operator=(const PedalBoard&) = delete;

    // ---- Building, in signal order ---------------------------------------------

    /// Wires `pedal` onto the tail of the main lane. `anchor` places the node
    /// only while the board has added no main-lane node yet. Sets the pedal's
    /// sample rate, engine and clock before any check. Throws
    /// FuzzmoorError::stereoWidthExceeded (a widener on a stereo board, or a
    /// stereo board without a right tail), BusAllocatorError, or the engine's
    /// EngineAddError when it refuses the pedal.
    void add(const std::shared_ptr<Pedal>& pedal, const std::shared_ptr<brellin::Synthesizer>& anchor = nullptr);
    /// Sums a stereo tail into one bus at 0.5 each; on a mono board it does
    /// nothing and records no segment.
    void mergeToMono();

    /// Opens an A/B section on the (left) tail: a splitter feeding two lanes,
    /// which take pedals until merge() closes the section. A stereo board's
    /// right tail passes by the section unchanged. Throws BusAllocatorError.
    std::shared_ptr<ParallelSection> split();
    /// Closes `section` with a merger of its two lanes at level 1 each, right
    /// after the section's last node; its output becomes the tail. Throws
    /// BusAllocatorError.
    void merge(const ParallelSection& section);

    /// Opens a stereo section on a mono board: the tail fed to a left and a
    /// right lane and to the dry tap. Throws FuzzmoorError::stereoWidthExceeded
    /// on a stereo board, or BusAllocatorError.
    std::shared_ptr<StereoSplitSection> splitStereo();
    /// Opens a stereo section on a stereo board: the left tail to the left
    /// lane, the right tail to the right one, their mean to the dry tap.
    /// Throws FuzzmoorError::cannotUnzipMonoChain on a mono board, or
    /// BusAllocatorError.
    std::shared_ptr<StereoSplitSection> unzipStereo();
    /// Closes `section` with a route collector right after the section's last
    /// node, applying the section's route; the board is stereo on its
    /// outputs. Throws BusAllocatorError.
    void collectStereo(StereoSplitSection& section);

    /// Removes every node the board added and gives back every bus it took,
    /// its head bus included. The head input node and the output stage stay:
    /// their owner removes them.
    void teardown();

    // ---- What the board is -----------------------------------------------------

    const std::shared_ptr<brellin::SynthesisEngine>& engine() const { return _engine; }
    const std::shared_ptr<brellin::BrellinClock>& clock() const { return _clock; }

    const platform::Uuid& id() const { return _id; }
    void setId(platform::Uuid id) { _id = id; }
    const std::string& label() const { return _label; }
    void setLabel(std::string label) { _label = std::move(label); }

    brellin::AudioBus headBus() const { return _headBus; }
    /// The (left or only) bus the next segment reads.
    brellin::AudioBus outputBus() const { return _outputBus; }
    /// Set exactly while the board is stereo.
    std::optional<brellin::AudioBus> outputBusRight() const { return _outputBusRight; }
    /// 1 mono, 2 stereo.
    int width() const { return _width; }

    /// Main-lane pedals in signal order.
    const std::vector<std::shared_ptr<Pedal>>& pedals() const { return _pedals; }
    const std::vector<BoardSegment>& orderedSegments() const { return _orderedSegments; }
    /// Every bus the board took for itself, in order of allocation.
    const std::vector<brellin::AudioBus>& allocatedBuses() const { return _allocatedBuses; }
    const std::vector<std::shared_ptr<StereoSplitSection>>& stereoSplitSections() const { return _stereoSplitSections; }
    const std::vector<std::shared_ptr<StereoSplitSection>>& stereoUnzipSections() const { return _stereoUnzipSections; }
    /// The lanes of every section, two per section, in order of creation.
    const std::vector<std::shared_ptr<BranchChain>>& branchChains() const { return _branchChains; }
    /// Splitters, mergers and collectors, in the order added.
    const std::vector<std::shared_ptr<brellin::Synthesizer>>& routingNodes() const { return _routingNodes; }

    /// The last node added on the main lane.
    const std::shared_ptr<brellin::Synthesizer>& lastNode() const { return _lastNode; }
    /// The node that writes the head bus; set by the board's owner.
    const std::shared_ptr<brellin::Synthesizer>& headInputNode() const { return _headInputNode; }
    void setHeadInputNode(std::shared_ptr<brellin::Synthesizer> node) { _headInputNode = std::move(node); }
    /// The node after which the board's next node, and finally its output
    /// stage, goes: the last node, else the head input node.
    std::shared_ptr<brellin::Synthesizer> tailNode() const { return _lastNode ? _lastNode : _headInputNode; }

    // ---- The output stage, attached and published by the owner -----------------

    const std::shared_ptr<BoardOutputMaster>& outputMaster() const { return _outputMaster; }
    void setOutputMaster(std::shared_ptr<BoardOutputMaster> master) { _outputMaster = std::move(master); }

    struct OutputStageNodes {
        std::shared_ptr<brellin::UIParamNode> masterGainNode;
        std::shared_ptr<brellin::UIParamNode> selectGainNode;
        std::shared_ptr<brellin::UIParamNode> crossfadeTimeNode;
        std::shared_ptr<brellin::UIParamNode> boardBypassNode;
        std::shared_ptr<brellin::UIParamNode> rigBypassNode;
        std::shared_ptr<brellin::UIParamNode> rigVolumeNode;
        std::shared_ptr<brellin::UIParamNode> rigMuteNode;
    };
    const OutputStageNodes& outputStageNodes() const { return _outputStageNodes; }
    void setOutputStageNodes(OutputStageNodes nodes) { _outputStageNodes = std::move(nodes); }

private:
    std::shared_ptr<StereoSplitSection> openStereo(bool unzip);

    /// Adds `node` after the last main-lane node, else the anchor, else the
    /// head input node, else at the end of the main group. Does not touch
    /// `_lastNode`: callers commit it once nothing else can fail.
    void place(const std::shared_ptr<brellin::Synthesizer>& node,
               const std::shared_ptr<brellin::Synthesizer>& anchor) const;

    std::shared_ptr<brellin::SynthesisEngine> _engine;
    std::shared_ptr<brellin::BrellinClock> _clock;
    brellin::AudioBus _headBus;
    std::vector<std::shared_ptr<Pedal>> _pedals;
    brellin::AudioBus _outputBus;
    std::optional<brellin::AudioBus> _outputBusRight;
    int _width = 1;
    std::shared_ptr<brellin::Synthesizer> _headInputNode;
    platform::Uuid _id = platform::Uuid::random();
    std::string _label = defaultLabel;
    OutputStageNodes _outputStageNodes;
    std::shared_ptr<BoardOutputMaster> _outputMaster;
    std::vector<brellin::AudioBus> _allocatedBuses;
    std::shared_ptr<brellin::Synthesizer> _lastNode;
    std::vector<std::shared_ptr<brellin::Synthesizer>> _routingNodes;
    std::vector<BoardSegment> _orderedSegments;
    std::vector<std::shared_ptr<BranchChain>> _branchChains;
    std::vector<std::shared_ptr<StereoSplitSection>> _stereoSplitSections;
    std::vector<std::shared_ptr<StereoSplitSection>> _stereoUnzipSections;
    /// Sections opened and not yet closed: the main lane takes nothing while
    /// one is open, or its node would land before the section's merger.
    int _openSections = 0;
};

}  // namespace fuzzmoor
