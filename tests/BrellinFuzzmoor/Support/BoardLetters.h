#pragma once
// Boards written as one token per segment, for tests that state a layout
// before and after an edit: a pedal by the letter the test gives its record
// ("new" for one an edit made; W, W2... are wideners, every other letter an
// identity pedal), a section as "parallel(A,B|C)", "split(..|..)" or
// "unzip(..|..)", and "merge".
//
//   Letters letters;
//   const auto board = buildBoard(rig, letters, {"A", "parallel(B|)", "C"});
//   EXPECT_EQ(letters.layout(*rig.fuzzmoor->boards.get().front()), (Layout{"A", "parallel(B|)"}));
#include "BrellinFuzzmoor/State/BoardState.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fuzzmoor {
class PedalBoard;
}

namespace fuzzmoor::test {

class SessionRig;

using Layout = std::vector<std::string>;

/// Board records written and read in the token form above, pedals named by their ids.
class Letters {
public:
    /// A widener for a letter W (W, W2...), an identity pedal otherwise.
    PedalState record(const std::string& letter);
    std::vector<BoardSegmentState> segments(const Layout& layout);
    Layout layout(const PedalBoard& board) const;

private:
    std::string name(const PedalState& pedal) const;

    std::map<std::string, std::string> _byId;
};

/// A session holding one board, labelled "Edited", built from `layout`.
std::shared_ptr<PedalBoard> buildBoard(SessionRig& rig, Letters& letters, const Layout& layout);

}  // namespace fuzzmoor::test
