/*
 * Turns layout tokens into board records and a live board back into tokens, using pedal ids as the
 * link between the two. Parsing a token makes a record for each pedal and stores its letter under
 * the record's id; reading a board captures its state and looks those ids up again. The same
 * Letters object must therefore serve both the build and the later reading, or its pedals come
 * back as "new".
 */
#include "tests/BrellinFuzzmoor/Support/BoardLetters.h"

#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinFuzzmoor/State/BoardCapture.h"
#include "tests/BrellinFuzzmoor/Support/BoardShape.h"
#include "tests/BrellinFuzzmoor/Support/SessionRig.h"
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

namespace fuzzmoor::test {

PedalState Letters::record(const std::string& letter) {
    PedalState made = pedalRecord(letter.starts_with('W') ? WidenerTestPedal::typeName : IdentityTestPedal::typeName);
    _byId[made.id.toString()] = letter;
    return made;
}

std::vector<BoardSegmentState> Letters::segments(const Layout& layout) {
    std::vector<BoardSegmentState> out;
    for (const std::string& token : layout) {
        // With no parenthesis `open` is npos, and substr(0, npos) gives the whole token, as for
        // "A" or "merge".
        const auto open = token.find('(');
        const std::string kind = token.substr(0, open);
        std::vector<PedalState> lanes[2];
        if (open != std::string::npos) {
            int lane = 0;
            std::string name;
            for (char c : token.substr(open + 1)) {
                // A name is stored only when a delimiter follows it, so the closing ')' is
                // required. "parallel(A,B|C)" puts A and B in lane 0, moves to lane 1 at '|', and
                // stores C at ')'. Empty names are skipped, which lets "parallel(B|)" leave its
                // second lane empty.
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

Layout Letters::layout(const PedalBoard& board) const {
    return boardShape(captureState(board).segments, [this](const PedalState& pedal) { return name(pedal); });
}

std::string Letters::name(const PedalState& pedal) const {
    const auto found = _byId.find(pedal.id.toString());
    return found == _byId.end() ? "new" : found->second;
}

std::shared_ptr<PedalBoard> buildBoard(SessionRig& rig, Letters& letters, const Layout& layout) {
    // The rig's usual record, with its boards replaced by this one, so the front board is the one
    // built here.
    FuzzmoorState record = rigRecord();
    record.boards = {boardOf("Edited", letters.segments(layout))};
    rig.fuzzmoor->buildRig(record);
    return rig.fuzzmoor->boards.get().front();
}

}  // namespace fuzzmoor::test
