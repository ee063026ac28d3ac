// Structural edits of a board and of the two rig-wide chains. Nothing live
// is patched: a board edit captures the board, edits the record's segments
// and has rebuildBoard put the board built from it in the old one's place; a
// chain edit edits the chain's records and rebuilds the whole rig with the
// engine stopped, through the same replaceRig path that keeps the previous
// rig when the build fails.
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"

#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "Platform/ErrorText.h"
#include "Platform/Log.h"
#include "Platform/MainExecutor.h"
#include "Platform/Precondition.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace fuzzmoor {

namespace {

void assertMainThread() { assert(platform::isMainThread() && "boards are edited on the main thread only"); }

using Segments = std::vector<BoardSegmentState>;

std::int64_t sizeOf(std::size_t count) { return static_cast<std::int64_t>(count); }

/// A position of an existing entry: 0 ..< count.
void checkEntry(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) >= count)
        throw FuzzmoorError::pedalIndexOutOfRange(index, sizeOf(count));
}

/// A place between entries: 0 ... count.
void checkPlace(int index, std::size_t count) {
    if (index < 0 || static_cast<std::size_t>(index) > count)
        throw FuzzmoorError::pedalIndexOutOfRange(index, sizeOf(count));
}

void checkKnownType(const PedalType& type) {
    if (!PedalRegistry::builtIn().contains(type.rawValue())) throw FuzzmoorError::unknownPedalType(type.rawValue());
}

/// A new pedal of the kind: a fresh identity, no values (the kind's own
/// defaults when it is made), engaged.
PedalState newPedalRecord(const PedalType& type) {
    PedalState record;
    record.id = platform::Uuid::random();
    record.type = type.rawValue();
    return record;
}

/// A plain list of pedal records: a branch lane, or a rig-wide chain.
struct PedalList {
    std::vector<PedalState>& records;

    void insert(int index, PedalState record) {
        checkPlace(index, records.size());
        records.insert(records.begin() + index, std::move(record));
    }
    PedalState remove(int index) {
        checkEntry(index, records.size());
        PedalState record = std::move(records[static_cast<std::size_t>(index)]);
        records.erase(records.begin() + index);
        return record;
    }
    void move(int from, int to) {
        checkEntry(from, records.size());
        checkPlace(to, records.size());
        PedalState record = remove(from);
        records.insert(records.begin() + (from < to ? to - 1 : to), std::move(record));
    }
};

/// The lane of a board record that an edit addresses. The main lane's pedals
/// are its `pedal` segments, which keep their places between the sections;
/// a branch lane is the record list of the section at its region.
class LaneEdit {
public:
    /// Refuses a region outside the segments, then one that is no section.
    LaneEdit(Segments& segments, PedalLane lane) : _segments(segments) {
        if (lane.kind() == PedalLane::Kind::main) return;
        const int region = lane.region();
        checkEntry(region, segments.size());
        const bool left = lane.kind() == PedalLane::Kind::left;
        BoardSegmentState& segment = segments[static_cast<std::size_t>(region)];
        if (auto* parallel = std::get_if<ParallelSectionState>(&segment))
            _branch = left ? &parallel->branchA : &parallel->branchB;
        else if (auto* split = std::get_if<StereoSplitState>(&segment))
            _branch = left ? &split->left : &split->right;
        else if (auto* unzip = std::get_if<StereoUnzipState>(&segment))
            _branch = left ? &unzip->left : &unzip->right;
        else
            throw FuzzmoorError::notABranchRegion(region);
    }

    void append(PedalState record) {
        if (_branch) {
            _branch->push_back(std::move(record));
            return;
        }
        const std::vector<std::size_t> linear = linearPedals();
        insertSegment(linear.empty() ? _segments.size() : linear.back() + 1, std::move(record));
    }

    void insert(int index, PedalState record) {
        if (_branch) {
            PedalList{*_branch}.insert(index, std::move(record));
            return;
        }
        const std::vector<std::size_t> linear = linearPedals();
        checkPlace(index, linear.size());
        const auto i = static_cast<std::size_t>(index);
        // Behind the last linear pedal at the end; ahead of every section on a board without one.
        insertSegment(i < linear.size() ? linear[i] : linear.empty() ? 0 : linear.back() + 1, std::move(record));
    }

    /// The pedal taken out, and the segment it was on the main lane.
    std::pair<PedalState, std::optional<std::size_t>> remove(int index) {
        if (_branch) return {PedalList{*_branch}.remove(index), std::nullopt};
        const std::vector<std::size_t> linear = linearPedals();
        checkEntry(index, linear.size());
        const std::size_t segment = linear[static_cast<std::size_t>(index)];
        PedalState record = std::get<PedalState>(std::move(_segments[segment]));
        _segments.erase(_segments.begin() + static_cast<std::ptrdiff_t>(segment));
        return {std::move(record), segment};
    }

    void move(int from, int to) {
        if (_branch) {
            PedalList{*_branch}.move(from, to);
            return;
        }
        const std::size_t count = linearPedals().size();
        checkEntry(from, count);
        checkPlace(to, count);
        PedalState record = remove(from).first;
        const std::vector<std::size_t> rest = linearPedals();
        const auto target = static_cast<std::size_t>(from < to ? to - 1 : to);
        if (target < rest.size())
            insertSegment(rest[target], std::move(record));
        else
            append(std::move(record));
    }

private:
    std::vector<std::size_t> linearPedals() const {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < _segments.size(); ++i)
            if (std::holds_alternative<PedalState>(_segments[i])) indices.push_back(i);
        return indices;
    }

    void insertSegment(std::size_t at, PedalState record) {
        _segments.insert(_segments.begin() + static_cast<std::ptrdiff_t>(at), BoardSegmentState(std::move(record)));
    }

    Segments& _segments;
    std::vector<PedalState>* _branch = nullptr;
};

/// Captures the board, edits its segments (an edit may refuse: nothing has
/// changed then) and puts a board built from the edited record in its place.
template <typename Edit>
std::shared_ptr<PedalBoard> editBoard(Fuzzmoor& session, const std::shared_ptr<PedalBoard>& board, Edit&& edit) {
    assertMainThread();
    platform::precondition(board != nullptr, "Fuzzmoor: a board edit needs a board");
    BoardState record = captureState(*board);
    edit(record.segments);
    return session.rebuildBoard(board, record);
}

// The chains' edits, by the rules of a branch lane. The type is checked as
// the edit is made, before the chain's records are read.
using ChainEdit = std::function<void(std::vector<PedalState>&)>;

ChainEdit appending(const PedalType& type) {
    checkKnownType(type);
    return [record = newPedalRecord(type)](std::vector<PedalState>& records) { records.push_back(record); };
}

ChainEdit inserting(const PedalType& type, int index) {
    checkKnownType(type);
    return [record = newPedalRecord(type), index](std::vector<PedalState>& records) {
        PedalList{records}.insert(index, record);
    };
}

ChainEdit removing(int index) {
    return [index](std::vector<PedalState>& records) { PedalList{records}.remove(index); };
}

ChainEdit moving(int from, int to) {
    return [from, to](std::vector<PedalState>& records) { PedalList{records}.move(from, to); };
}

}  // namespace

// ---- Board edits -----------------------------------------------------------------------

std::shared_ptr<PedalBoard> Fuzzmoor::appendPedal(const PedalType& type, const std::shared_ptr<PedalBoard>& board,
                                                  PedalLane lane) {
    checkKnownType(type);
    return editBoard(*this, board, [&](Segments& segments) { LaneEdit(segments, lane).append(newPedalRecord(type)); });
}

std::shared_ptr<PedalBoard> Fuzzmoor::insertPedal(const PedalType& type, int index,
                                                  const std::shared_ptr<PedalBoard>& board, PedalLane lane) {
    checkKnownType(type);
    return editBoard(*this, board,
                     [&](Segments& segments) { LaneEdit(segments, lane).insert(index, newPedalRecord(type)); });
}

std::shared_ptr<PedalBoard> Fuzzmoor::removePedal(int index, const std::shared_ptr<PedalBoard>& board, PedalLane lane) {
    return editBoard(*this, board, [&](Segments& segments) { LaneEdit(segments, lane).remove(index); });
}

std::shared_ptr<PedalBoard> Fuzzmoor::movePedal(int from, int to, const std::shared_ptr<PedalBoard>& board,
                                                PedalLane lane) {
    return editBoard(*this, board, [&](Segments& segments) { LaneEdit(segments, lane).move(from, to); });
}

std::shared_ptr<PedalBoard> Fuzzmoor::movePedal(PedalLane from, int index, PedalLane to,
                                                const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        LaneEdit source(segments, from);
        // Both lanes are checked before the index, the target on the segments
        // as the caller saw them, so a region always names the section it meant.
        { LaneEdit check(segments, to); }
        auto [record, segment] = source.remove(index);
        PedalLane target = to;
        if (segment && to.kind() != PedalLane::Kind::main && *segment < static_cast<std::size_t>(to.region()))
            target = to.kind() == PedalLane::Kind::left ? PedalLane::left(to.region() - 1)
                                                         : PedalLane::right(to.region() - 1);
        LaneEdit(segments, target).append(std::move(record));
    });
}

std::shared_ptr<PedalBoard> Fuzzmoor::appendStereoSplit(const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        if (board->width() != 1) throw FuzzmoorError::cannotSplitStereoChain();
        segments.emplace_back(StereoSplitState{.left = {}, .right = {}, .route = StereoRoute::stereo});
    });
}

std::shared_ptr<PedalBoard> Fuzzmoor::insertStereoUnzip(int afterSegment, const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        checkEntry(afterSegment, segments.size());
        segments.insert(segments.begin() + afterSegment + 1,
                        StereoUnzipState{.left = {}, .right = {}, .route = StereoRoute::stereo});
    });
}

bool Fuzzmoor::isStereoUnzip(int afterSegment, const std::shared_ptr<PedalBoard>& board) const {
    if (!board || afterSegment < 0) return false;
    const std::vector<BoardSegment>& segments = board->orderedSegments();
    const auto next = static_cast<std::size_t>(afterSegment) + 1;
    return next < segments.size() && segments[next].kind == BoardSegment::Kind::stereoUnzip;
}

std::shared_ptr<PedalBoard> Fuzzmoor::appendParallelSplit(const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        segments.emplace_back(ParallelSectionState{.branchA = {}, .branchB = {}, .mode = SplitMode::both});
    });
}

std::shared_ptr<PedalBoard> Fuzzmoor::appendMergeToMono(const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        if (board->width() != 2) throw FuzzmoorError::cannotMergeMonoChain();
        segments.emplace_back(MergeToMonoState{});
    });
}

std::shared_ptr<PedalBoard> Fuzzmoor::removeSegment(int index, const std::shared_ptr<PedalBoard>& board) {
    return editBoard(*this, board, [&](Segments& segments) {
        checkEntry(index, segments.size());
        segments.erase(segments.begin() + index);
    });
}

// ---- Chain edits -----------------------------------------------------------------------

void Fuzzmoor::editChain(Chain chain, const std::function<void(std::vector<PedalState>&)>& edit) {
    assertMainThread();
    const bool pre = chain == Chain::pre;
    std::vector<PedalState> records = pre ? preChainStates() : postChainStates();
    edit(records);  // a refusal ends the edit here, with the engine untouched

    const std::string which = pre ? "pre-board" : "post-board";
    SessionProperty<std::vector<PedalState>>& stored = pre ? preBoardStates : postBoardStates;
    const std::vector<PedalState> remembered = stored.get();

    // Through the coordinator's own stop, so every pedal hears of it first.
    const bool wasRunning = _engine->isRunning();
    if (wasRunning) stopEngine();
    const auto restart = [&](const std::string& line) {
        if (!wasRunning) return;
        try {
            _engine->start();
        } catch (...) {
            platform::logLine(line + platform::describeError(std::current_exception()));
        }
    };

    const FuzzmoorState previous = captureState();
    FuzzmoorState next = previous;
    (pre ? next.preChain : next.postChain) =
        records.empty() ? std::nullopt : std::optional<std::vector<PedalState>>(std::move(records));
    try {
        replaceRig(previous, [] {}, next, [] {});
    } catch (...) {
        // The previous rig came back from its capture; its stored list is the one it had.
        stored.set(remembered);
        restart("[Fuzzmoor] engine restart after failed " + which + " edit failed: ");
        throw;
    }
    restart("[Fuzzmoor] engine restart after " + which + " edit failed: ");
}

void Fuzzmoor::appendPrePedal(const PedalType& type) { editChain(Chain::pre, appending(type)); }
void Fuzzmoor::insertPrePedal(const PedalType& type, int index) { editChain(Chain::pre, inserting(type, index)); }
void Fuzzmoor::removePrePedal(int index) { editChain(Chain::pre, removing(index)); }
void Fuzzmoor::movePrePedal(int from, int to) { editChain(Chain::pre, moving(from, to)); }

void Fuzzmoor::appendPostPedal(const PedalType& type) { editChain(Chain::post, appending(type)); }
void Fuzzmoor::insertPostPedal(const PedalType& type, int index) { editChain(Chain::post, inserting(type, index)); }
void Fuzzmoor::removePostPedal(int index) { editChain(Chain::post, removing(index)); }
void Fuzzmoor::movePostPedal(int from, int to) { editChain(Chain::post, moving(from, to)); }

bool Fuzzmoor::rebuildChainHolding(const Pedal& pedal) {
    const auto holds = [&pedal](const std::vector<std::shared_ptr<Pedal>>& chain) {
        return std::any_of(chain.begin(), chain.end(), [&pedal](const auto& held) { return held.get() == &pedal; });
    };
    std::optional<Chain> chain;
    if (holds(preBoardPedals()))
        chain = Chain::pre;
    else if (holds(postBoardPedals()))
        chain = Chain::post;
    if (!chain) return false;
    // The chain's records as they are, the pedal's live values among them: an
    // edit that changes nothing but rebuilds.
    editChain(*chain, [](std::vector<PedalState>&) {});
    return true;
}

}  // namespace fuzzmoor
