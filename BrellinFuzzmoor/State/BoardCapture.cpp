/*
 * Turns live boards into records and records into live boards. Capturing emits one record per
 * ordered segment. Building replays the board's own calls, opening a section, filling its lanes
 * and closing it, while applying in place pairs records with live segments by index and reports
 * whether a rebuild is due. Each of the three branches on the segment's kind, so a new kind needs
 * handling in appendSegment, buildSegment and applySegmentInPlace alike.
 */
#include "BrellinFuzzmoor/State/BoardCapture.h"

#include "BrellinFuzzmoor/Board/BranchChain.h"
#include "BrellinFuzzmoor/Board/ParallelSection.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Board/Splitter.h"
#include "BrellinFuzzmoor/Board/StereoSplitSection.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "Platform/MainExecutor.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <variant>

namespace fuzzmoor {
namespace {

void assertMainThread() { assert(platform::isMainThread() && "boards are captured and built on the main thread only"); }

// The split and unzip records have the same three fields, so the type the caller names is what
// keeps the two kinds of opening apart in the saved board.
template <typename Record>
Record captureLanes(const StereoSplitSection& section) {
    return Record{.left = captureStates(section.left()->pedals()),
                  .right = captureStates(section.right()->pedals()),
                  .route = section.route()};
}

// Pedals, the common segment, are captured into their slot rather than moved
// there from a temporary record.
void appendSegment(const BoardSegment& segment, std::vector<BoardSegmentState>& segments) {
    switch (segment.kind) {
    case BoardSegment::Kind::pedal:
        // An empty record goes in first and is filled through the reference emplace_back returns,
        // which is used before the vector can grow again.
        captureStateInto(*segment.pedal, std::get<PedalState>(segments.emplace_back(std::in_place_type<PedalState>)));
        return;
    case BoardSegment::Kind::parallel:
        segments.emplace_back(ParallelSectionState{.branchA = captureStates(segment.parallel->branchA->pedals()),
                                                   .branchB = captureStates(segment.parallel->branchB->pedals()),
                                                   .mode = segment.parallel->splitter->mode()});
        return;
    case BoardSegment::Kind::stereoSplit:
        segments.emplace_back(captureLanes<StereoSplitState>(*segment.stereoSection));
        return;
    case BoardSegment::Kind::stereoUnzip:
        segments.emplace_back(captureLanes<StereoUnzipState>(*segment.stereoSection));
        return;
    case BoardSegment::Kind::mergeToMono:
        break;
    }
    // The merge carries no data, so its mere place in the list is what is recorded.
    segments.emplace_back(MergeToMonoState{});
}

enum class StereoOpening { split, unzip };

template <typename Section>
void buildStereo(const StereoLanesState<Section>& record, PedalBoard& board, StereoOpening opening) {
    const std::shared_ptr<StereoSplitSection> section =
        opening == StereoOpening::unzip ? board.unzipStereo() : board.splitStereo();
    // Both lanes are filled while the section is still open; collectStereo() then closes it.
    addPedalStates(record.left, *section->left());
    addPedalStates(record.right, *section->right());
    board.collectStereo(*section);
    // Set after the section is closed, so the route goes to the collector instead of being left
    // pending.
    section->setRoute(record.route);
}

void buildSegment(const BoardSegmentState& record, PedalBoard& board) {
    if (const auto* pedal = std::get_if<PedalState>(&record)) {
        // A skipped pedal leaves no placeholder: an unknown type followed by a known one gives a
        // board with one segment.
        if (const std::shared_ptr<Pedal> made = makePedal(*pedal)) board.add(made);
    } else if (const auto* parallel = std::get_if<ParallelSectionState>(&record)) {
        const std::shared_ptr<ParallelSection> section = board.split();
        addPedalStates(parallel->branchA, *section->branchA);
        addPedalStates(parallel->branchB, *section->branchB);
        board.merge(*section);
        section->splitter->setMode(parallel->mode);
    } else if (const auto* split = std::get_if<StereoSplitState>(&record)) {
        buildStereo(*split, board, StereoOpening::split);
    } else if (const auto* unzip = std::get_if<StereoUnzipState>(&record)) {
        buildStereo(*unzip, board, StereoOpening::unzip);
    } else {
        // Only MergeToMonoState is left here. A sixth alternative in the variant would also land
        // in this branch without a compile error.
        board.mergeToMono();
    }
}

template <typename Record>
bool applyLanesInPlace(const BoardSegmentState& record, StereoSplitSection& section) {
    const auto* lanes = std::get_if<Record>(&record);
    // A split record does not match an unzip segment, although their fields are alike; the section
    // then keeps its values and route.
    if (!lanes) return false;
    // Both lanes take their values whatever the first one answers.
    const bool left = applyPedalStatesInPlace(lanes->left, section.left()->pedals());
    const bool right = applyPedalStatesInPlace(lanes->right, section.right()->pedals());
    section.setRoute(lanes->route);
    // A new route alone does not ask for a rebuild; only the pedals' answers count.
    return left || right;
}

bool applySegmentInPlace(const BoardSegmentState& record, const BoardSegment& segment) {
    switch (segment.kind) {
    case BoardSegment::Kind::pedal: {
        const auto* pedal = std::get_if<PedalState>(&record);
        return pedal && applyStateInPlace(*segment.pedal, *pedal);
    }
    case BoardSegment::Kind::parallel: {
        const auto* parallel = std::get_if<ParallelSectionState>(&record);
        if (!parallel) return false;
        const ParallelSection& section = *segment.parallel;
        // Two locals instead of one `||` over the calls: if branch A asked for a rebuild,
        // short-circuiting would leave the pedals of branch B without their values.
        const bool a = applyPedalStatesInPlace(parallel->branchA, section.branchA->pedals());
        const bool b = applyPedalStatesInPlace(parallel->branchB, section.branchB->pedals());
        section.splitter->setMode(parallel->mode);
        return a || b;
    }
    case BoardSegment::Kind::stereoSplit:
        return applyLanesInPlace<StereoSplitState>(record, *segment.stereoSection);
    case BoardSegment::Kind::stereoUnzip:
        return applyLanesInPlace<StereoUnzipState>(record, *segment.stereoSection);
    case BoardSegment::Kind::mergeToMono:
        break;
    }
    return false;
}

}  // namespace

BoardState captureState(const PedalBoard& board) {
    assertMainThread();
    BoardState record{.id = board.id(), .label = board.label(), .segments = {}};
    record.segments.reserve(board.orderedSegments().size());
    for (const BoardSegment& segment : board.orderedSegments()) appendSegment(segment, record.segments);
    return record;
}

void buildBoardSegments(const std::vector<BoardSegmentState>& segments, PedalBoard& board) {
    assertMainThread();
    for (const BoardSegmentState& record : segments) buildSegment(record, board);
}

void addPedalStates(const std::vector<PedalState>& records, BranchChain& lane) {
    assertMainThread();
    for (const PedalState& record : records)
        if (const std::shared_ptr<Pedal> pedal = makePedal(record)) lane.add(pedal);
}

bool applySegmentStatesInPlace(const std::vector<BoardSegmentState>& segments, PedalBoard& board) {
    assertMainThread();
    bool needsRebuild = false;
    const std::vector<BoardSegment>& live = board.orderedSegments();
    // Segments are neither added nor removed here. With three records and two live segments the
    // third record is ignored, and the difference in length does not by itself make the answer
    // true.
    const std::size_t count = std::min(segments.size(), live.size());
    // The loop does not stop at the first segment that asks for a rebuild, since those after it
    // still have to take their values.
    for (std::size_t i = 0; i < count; ++i)
        if (applySegmentInPlace(segments[i], live[i])) needsRebuild = true;
    return needsRebuild;
}

}  // namespace fuzzmoor
