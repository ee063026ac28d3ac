#pragma once
// Finds the generators of one type in a wet graph, walking back from its
// output through the inputs of the generator types the pitch pedals build
// with, so a test can read a node inside the graph the pedal made:
//
//   const auto ratios = generatorsOf<brellin::Exp::Audio>(wet);     // nearest the output first
//   h.beginSegment({.length = 512});
//   h.pullAgain(wet);
//   const auto ratio = h.pullAgain(ratios[0]->...);                 // the same segment's values
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

namespace walk_detail {

template <brellin::UnaryMathFunction F>
bool addUnary(const std::shared_ptr<brellin::Generator>& g, std::vector<brellin::ValidGeneratorInput>& out) {
    if (const auto u = std::dynamic_pointer_cast<brellin::UnaryMathAudio<F>>(g)) {
        out.push_back(u->input());
        return true;
    }
    return false;
}

/// The inputs of `g` the walk knows of.
inline std::vector<brellin::ValidGeneratorInput> inputsOf(const std::shared_ptr<brellin::Generator>& g) {
    using namespace brellin;
    std::vector<ValidGeneratorInput> out;
    if (const auto op = std::dynamic_pointer_cast<BinaryOpGenerator>(g)) {
        out = {op->lhs(), op->rhs()};
    } else if (const auto shift = std::dynamic_pointer_cast<PitchShift::Audio>(g)) {
        out = {shift->input(), shift->pitchRatio()};
    } else if (const auto lp = std::dynamic_pointer_cast<CookbookBiquad<2>>(g)) {
        out = {lp->input()};
    } else if (const auto clip = std::dynamic_pointer_cast<Clip::Audio>(g)) {
        out = {clip->in(), clip->lo(), clip->hi()};
    } else if (const auto select = std::dynamic_pointer_cast<Select::Audio>(g)) {
        out = select->inputs();
        out.push_back(select->whichInput());
    } else {
        addUnary<UnaryMathFunction::exp>(g, out) || addUnary<UnaryMathFunction::tanh>(g, out) ||
            addUnary<UnaryMathFunction::abs>(g, out) || addUnary<UnaryMathFunction::reciprocal>(g, out);
    }
    return out;
}

}  // namespace walk_detail

/// Every generator of type G reachable from `root`, nearest first (breadth first).
template <class G>
std::vector<std::shared_ptr<G>> generatorsOf(const brellin::ValidGeneratorInput& root) {
    std::vector<std::shared_ptr<G>> found;
    std::vector<const brellin::Generator*> seen;
    std::deque<std::shared_ptr<brellin::Generator>> queue;
    if (root.isGenerator()) queue.push_back(root.generator());
    while (!queue.empty()) {
        const std::shared_ptr<brellin::Generator> g = queue.front();
        queue.pop_front();
        if (std::find(seen.begin(), seen.end(), g.get()) != seen.end()) continue;
        seen.push_back(g.get());
        if (auto typed = std::dynamic_pointer_cast<G>(g)) found.push_back(typed);
        for (const brellin::ValidGeneratorInput& input : walk_detail::inputsOf(g))
            if (input.isGenerator()) queue.push_back(input.generator());
    }
    return found;
}

}  // namespace fuzzmoor::test
