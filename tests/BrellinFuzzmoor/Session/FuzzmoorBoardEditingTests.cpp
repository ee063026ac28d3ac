// Editing a live board and the rig-wide chains: where pedals and sections
// land, what is refused and in which order, what a rebuilt board keeps and
// what it starts afresh, and how a chain edit stops and restarts the engine.
//
// Boards are written as one token per segment: a pedal by the letter the test
// gave its record ("new" for one an edit made; W is a widener, every other
// letter an identity pedal), a section as
// "parallel(A,B|C)", "split(..|..)" or "unzip(..|..)", and "merge".
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/FuzzmoorError.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "BrellinFuzzmoor/State/PedalCapture.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "tests/BrellinFuzzmoor/Support/NodeOrder.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using Board = std::shared_ptr<PedalBoard>;
using Layout = std::vector<std::string>;

/// Board records written and read in the token form above, pedals named by their ids.
class Letters {
public:
    /// A widener for a letter W (W, W2...), an identity pedal otherwise.
    PedalState record(const std::string& letter) {
        PedalState made =
            pedalRecord(letter.starts_with('W') ? WidenerTestPedal::typeName : IdentityTestPedal::typeName);
        _byId[made.id.toString()] = letter;
        return made;
    }

    std::vector<BoardSegmentState> segments(const Layout& layout) {
        std::vector<BoardSegmentState> out;
        for (const std::string& token : layout) {
            const auto open = token.find('(');
            const std::string kind = token.substr(0, open);
            std::vector<PedalState> lanes[2];
            if (open != std::string::npos) {
                int lane = 0;
                std::string name;
                for (char c : token.substr(open + 1)) {
                    if (c == ',' || c == '|' || c == ')') {
                        if (!name.empty()) lanes[lane].push_back(record(name));
                        name.clear();
                        if (c == '|') lane = 1;
                    } else {
                        name += c;
                    }
                }
            }
            if (kind == "parallel")
                out.emplace_back(ParallelSectionState{.branchA = lanes[0], .branchB = lanes[1], .mode = SplitMode::both});
            else if (kind == "split")
                out.emplace_back(StereoSplitState{.left = lanes[0], .right = lanes[1], .route = StereoRoute::stereo});
            else if (kind == "unzip")
                out.emplace_back(StereoUnzipState{.left = lanes[0], .right = lanes[1], .route = StereoRoute::stereo});
            else if (kind == "merge")
                out.emplace_back(MergeToMonoState{});
            else
                out.emplace_back(record(kind));
        }
        return out;
    }

    Layout layout(const PedalBoard& board) const {
        Layout out;
        const auto lane = [&](const std::vector<PedalState>& pedals) {
            std::string text;
            for (const PedalState& pedal : pedals) {
                if (!text.empty()) text += ',';
                text += name(pedal);
            }
            return text;
        };
        for (const BoardSegmentState& segment : captureState(board).segments) {
            if (const auto* pedal = std::get_if<PedalState>(&segment))
                out.push_back(name(*pedal));
            else if (const auto* parallel = std::get_if<ParallelSectionState>(&segment))
                out.push_back("parallel(" + lane(parallel->branchA) + "|" + lane(parallel->branchB) + ")");
            else if (const auto* split = std::get_if<StereoSplitState>(&segment))
                out.push_back("split(" + lane(split->left) + "|" + lane(split->right) + ")");
            else if (const auto* unzip = std::get_if<StereoUnzipState>(&segment))
                out.push_back("unzip(" + lane(unzip->left) + "|" + lane(unzip->right) + ")");
            else
                out.push_back("merge");
        }
        return out;
    }

private:
    std::string name(const PedalState& pedal) const {
        const auto found = _byId.find(pedal.id.toString());
        return found == _byId.end() ? "new" : found->second;
    }

    std::map<std::string, std::string> _byId;
};

/// A session holding one board built from `layout`.
Board buildBoard(SessionRig& rig, Letters& letters, const Layout& layout) {
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Edited", letters.segments(layout))};
    rig.fuzzmoor->buildRig(record);
    return rig.fuzzmoor->boards.get().front();
}

const PedalType identity{IdentityTestPedal::typeName};

using Edit = std::function<Board(Fuzzmoor&, const Board&)>;

struct PlacementCase {
    std::string name;
    Layout before;
    Edit edit;
    Layout after;
};

void expectPlacements(const std::vector<PlacementCase>& cases) {
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig rig;
        Letters letters;
        const Board board = buildBoard(rig, letters, c.before);
        const Board edited = c.edit(*rig.fuzzmoor, board);

        ASSERT_EQ(rig.fuzzmoor->boards.get(), std::vector<Board>{edited});
        EXPECT_NE(edited, board);
        EXPECT_EQ(edited->id(), board->id());
        EXPECT_EQ(edited->label(), "Edited");
        EXPECT_EQ(letters.layout(*edited), c.after);
    }
}

TEST(FuzzmoorBoardEditingTest, MainLanePedalsKeepTheirPlacesAmongTheSections) {
    expectPlacements({
        {"insert at 0 ahead of a lone section", {"parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 0, b); }, {"new", "parallel(|)"}},
        {"append behind a lone section", {"parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b); }, {"parallel(|)", "new"}},
        {"append behind the last pedal, ahead of the split", {"A", "B", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::main()); },
         {"A", "B", "new", "split(|)"}},
        {"insert at n, the same place", {"A", "B", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 2, b); }, {"A", "B", "new", "split(|)"}},
        {"insert ahead of the second pedal, behind a section", {"A", "parallel(|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 1, b); },
         {"A", "parallel(|)", "new", "B"}},
        {"remove linear 1 past a section", {"A", "parallel(X|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.removePedal(1, b); }, {"A", "parallel(X|)"}},
        {"move 0 to 2", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 2, b); },
         {"B", "A", "C"}},
        {"move 0 to 3", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 3, b); },
         {"B", "C", "A"}},
        {"move 2 to 0", {"A", "B", "C"}, [](Fuzzmoor& f, const Board& b) { return f.movePedal(2, 0, b); },
         {"C", "A", "B"}},
        {"move past a section", {"A", "parallel(|)", "B"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(1, 0, b); }, {"B", "A", "parallel(|)"}},
        {"the only pedal moved ends behind the sections", {"A", "parallel(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 1, b); }, {"parallel(|)", "A"}},
    });
}

TEST(FuzzmoorBoardEditingTest, BranchLanesAreEditedAsPlainListsAndAcrossLanesAPedalIsAppended) {
    expectPlacements({
        {"append to branch A", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::left(1)); },
         {"A", "parallel(X,new|Y)"}},
        {"insert at the head of branch B", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 0, b, PedalLane::right(1)); },
         {"A", "parallel(X|new,Y)"}},
        {"insert at m of a split's right lane", {"split(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.insertPedal(identity, 1, b, PedalLane::right(0)); },
         {"split(X|Y,new)"}},
        {"append to an unzip's left lane", {"W", "unzip(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.appendPedal(identity, b, PedalLane::left(1)); },
         {"W", "unzip(new|)"}},
        {"remove from a lane", {"parallel(X,Y|Z)"},
         [](Fuzzmoor& f, const Board& b) { return f.removePedal(0, b, PedalLane::left(0)); }, {"parallel(Y|Z)"}},
        {"move within a lane, from > to", {"parallel(X,Y,Z|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(2, 0, b, PedalLane::left(0)); }, {"parallel(Z,X,Y|)"}},
        {"move within a lane to m", {"split(|X,Y,Z)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(0, 3, b, PedalLane::right(0)); }, {"split(|Y,Z,X)"}},
        {"main to a lane behind it: the region is counted after the removal", {"A", "B", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::left(2), b); },
         {"B", "parallel(X,A|Y)"}},
        {"main to a lane ahead of it", {"parallel(X|Y)", "A"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::right(0), b); },
         {"parallel(X|Y,A)"}},
        {"a lane to main: behind the last linear pedal", {"A", "parallel(X|Y)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::right(1), 0, PedalLane::main(), b); },
         {"A", "Y", "parallel(X|)"}},
        {"lane to lane shifts nothing", {"parallel(X|Y)", "split(|)"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::left(0), 0, PedalLane::left(1), b); },
         {"parallel(|Y)", "split(X|)"}},
        {"within main through the lane move: to the end", {"A", "B", "C"},
         [](Fuzzmoor& f, const Board& b) { return f.movePedal(PedalLane::main(), 0, PedalLane::main(), b); },
         {"B", "C", "A"}},
    });
}

}  // namespace
}  // namespace fuzzmoor::test
