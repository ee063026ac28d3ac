/*
 * Searches a graph breadth first for generators of a requested type. generatorsOf() keeps the
 * queue and the set of visited nodes, and asks inputsOf() for the next nodes; inputsOf() tries one
 * known generator type after another and lists that type's inputs. A generator of a type not
 * listed there can still be found itself, but the walk does not go past it. A pedal that builds
 * with a new generator type therefore needs a branch in inputsOf() before tests can see behind it.
 */
#pragma once
// Finds the generators of one type in a wet graph, walking back from its
// output through the inputs of the generator types the pitch, granular and
// resonator pedals build with, so a test can read a node inside the graph
// the pedal made:
//
//   const auto ratios = generatorsOf<brellin::Exp::Audio>(wet);     // nearest the output first
//   h.beginSegment({.length = 512});
//   h.pullAgain(wet);
//   const auto ratio = h.pullAgain(ratios[0]->...);                 // the same segment's values
#include "BrellinFuzzmoor/Generators/StereoGranulator.h"
#include "BrellinSynth/Generators/Dynamics/AmplitudeFollower.h"
#include "BrellinSynth/Generators/Filters/RBJBiquads.h"
#include "BrellinSynth/Generators/Grains/InputGrain.h"
#include "BrellinSynth/Generators/Grains/PitchShift.h"
#include "BrellinSynth/Generators/Math/BinaryOpGenerator.h"
#include "BrellinSynth/Generators/Math/Clip.h"
#include "BrellinSynth/Generators/Math/LinLin.h"
#include "BrellinSynth/Generators/Math/Max.h"
#include "BrellinSynth/Generators/Math/UnaryMath.h"
#include "BrellinSynth/Generators/Mixing/CrossFade.h"
#include "BrellinSynth/Generators/PhysicalModels/KarplusStrong.h"
#include "BrellinSynth/Generators/Reverb/GVerb.h"
#include "BrellinSynth/Generators/Routing/ChannelSelect.h"
#include "BrellinSynth/Generators/Routing/Select.h"
#include "BrellinSynth/Generators/Routing/SumChannels.h"
#include "BrellinSynth/Generators/Triggers/Schmidt.h"
#include "BrellinSynth/Graph/ValidGeneratorInput.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace fuzzmoor::test {

namespace walk_detail {

// Each function F makes UnaryMathAudio<F> a separate type, so each needs its own cast. The result
// tells the caller whether to stop trying others.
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
    // Stays empty for an unknown type, which ends that branch of the walk without an error.
    std::vector<ValidGeneratorInput> out;
    // The first matching cast wins. The order within each list matters too: it decides which of
    // two equally distant generators is reported first, here the left operand's.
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
        // The selecting input is appended after the selectable ones, so a generator that drives
        // the choice is reached as well.
        out.push_back(select->whichInput());
    } else if (const auto cloud = std::dynamic_pointer_cast<InputGrain>(g)) {
        // The multiplier of the mul-add closes the list, so a generator that scales the grains is
        // found too.
        out = {cloud->input(), cloud->duration(), cloud->pitchRatio(), cloud->pitchDispersion(), cloud->densitySource(),
               cloud->mulAdd().mulInput()};
    } else if (const auto grains = std::dynamic_pointer_cast<fuzzmoor::StereoGranulator>(g)) {
        out = {grains->input(), grains->grainSize(), grains->overlap(), grains->spread()};
    } else if (const auto string = std::dynamic_pointer_cast<KarplusStrong::Audio>(g)) {
        out = {string->exciter(), string->trigger(), string->freq(), string->feedback(), string->coef()};
    } else if (const auto gate = std::dynamic_pointer_cast<Schmidt::Audio>(g)) {
        out = {gate->input(), gate->lo(), gate->hi()};
    } else if (const auto level = std::dynamic_pointer_cast<AmplitudeFollower::Audio>(g)) {
        out = {level->input()};
    } else if (const auto fade = std::dynamic_pointer_cast<CrossFade::Audio>(g)) {
        out = {fade->inA(), fade->inB(), fade->pan()};
    } else if (const auto map = std::dynamic_pointer_cast<LinLin::Audio>(g)) {
        out = {map->in(), map->inLo(), map->inHi(), map->outLo(), map->outHi()};
    } else if (const auto larger = std::dynamic_pointer_cast<Max::Audio>(g)) {
        out = {larger->firstInput(), larger->secondInput()};
    } else if (const auto room = std::dynamic_pointer_cast<GVerb::Audio>(g)) {
        out = {room->source()};
    } else if (const auto sum = std::dynamic_pointer_cast<SumChannels::Audio>(g)) {
        out = {sum->source()};
    } else if (const auto side = std::dynamic_pointer_cast<ChannelSelect::Audio>(g)) {
        out = {side->source()};
    } else {
        // The chain stops at the first match and its value is not needed. Functions other than
        // these five leave the list empty.
        addUnary<UnaryMathFunction::exp>(g, out) || addUnary<UnaryMathFunction::tanh>(g, out) ||
            addUnary<UnaryMathFunction::abs>(g, out) || addUnary<UnaryMathFunction::reciprocal>(g, out) ||
            addUnary<UnaryMathFunction::sqrt>(g, out);
    }
    return out;
}

}  // namespace walk_detail

/// Every generator of type G reachable from `root`, nearest first (breadth first).
template <class G>
std::vector<std::shared_ptr<G>> generatorsOf(const brellin::ValidGeneratorInput& root) {
    std::vector<std::shared_ptr<G>> found;
    // Nodes are told apart by address. This list also keeps the walk finite should the graph
    // contain a loop.
    std::vector<const brellin::Generator*> seen;
    std::deque<std::shared_ptr<brellin::Generator>> queue;
    // A root that is not a generator, such as a plain number, gives an empty result.
    if (root.isGenerator()) queue.push_back(root.generator());
    while (!queue.empty()) {
        // Copied, not referenced, because pop_front() destroys the queue's element.
        const std::shared_ptr<brellin::Generator> g = queue.front();
        queue.pop_front();
        // A generator used twice can be queued twice before its first visit: for x * x both
        // operands are x, and the second is dropped here, so x is reported once.
        if (std::find(seen.begin(), seen.end(), g.get()) != seen.end()) continue;
        seen.push_back(g.get());
        // A match does not end the search; its own inputs are followed as well, so a G feeding
        // another G is also found, after it.
        if (auto typed = std::dynamic_pointer_cast<G>(g)) found.push_back(typed);
        // New nodes join the back of the queue, which gives the nearest-first order. For (a * b) +
        // c the visits are the sum, the product, c, then a and b.
        for (const brellin::ValidGeneratorInput& input : walk_detail::inputsOf(g))
            if (input.isGenerator()) queue.push_back(input.generator());
    }
    return found;
}

}  // namespace fuzzmoor::test
