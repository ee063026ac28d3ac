#pragma once
// A board's segments written as short tokens, so a test states a whole
// layout in one line: each pedal by the name the test gives it, a section as
// "parallel(A,B|C)", "split(..|..)" or "unzip(..|..)" (lane A or left before
// the bar), and "merge".
//
//   EXPECT_EQ(boardShape(record.segments, byType), (std::vector<std::string>{"N", "parallel(I|N)", "merge"}));
#include "BrellinFuzzmoor/State/BoardSegmentState.h"
#include "BrellinFuzzmoor/State/PedalState.h"

#include <functional>
#include <string>
#include <vector>

namespace fuzzmoor::test {

std::vector<std::string> boardShape(const std::vector<BoardSegmentState>& segments,
                                    const std::function<std::string(const PedalState&)>& name);

}  // namespace fuzzmoor::test
