/*
 * Turns a board's segments into one string each, in board order, so that layouts compare as plain
 * string lists. The caller's function names every pedal, standing alone or inside a section, and
 * one shared formatter writes the three two-lane kinds. A segment that matches none of the four
 * tested types becomes "merge".
 */
#include "tests/BrellinFuzzmoor/Support/BoardShape.h"

#include <variant>

namespace fuzzmoor::test {

std::vector<std::string> boardShape(const std::vector<BoardSegmentState>& segments,
                                    const std::function<std::string(const PedalState&)>& name) {
    const auto section = [&](const char* kind, const std::vector<PedalState>& a, const std::vector<PedalState>& b) {
        std::string text = std::string(kind) + "(";
        // Lanes are told apart by address, not content, so the bar is written even for empty
        // lanes: two empty ones give "split(|)".
        for (const auto* lane : {&a, &b}) {
            if (lane == &b) text += '|';
            for (std::size_t i = 0; i < lane->size(); ++i) {
                if (i > 0) text += ',';
                text += name((*lane)[i]);
            }
        }
        return text + ")";
    };
    std::vector<std::string> shape;
    for (const BoardSegmentState& segment : segments) {
        if (const auto* pedal = std::get_if<PedalState>(&segment))
            shape.push_back(name(*pedal));
        else if (const auto* parallel = std::get_if<ParallelSectionState>(&segment))
            shape.push_back(section("parallel", parallel->branchA, parallel->branchB));
        else if (const auto* split = std::get_if<StereoSplitState>(&segment))
            shape.push_back(section("split", split->left, split->right));
        else if (const auto* unzip = std::get_if<StereoUnzipState>(&segment))
            shape.push_back(section("unzip", unzip->left, unzip->right));
        else
            shape.push_back("merge");
    }
    return shape;
}

}  // namespace fuzzmoor::test
