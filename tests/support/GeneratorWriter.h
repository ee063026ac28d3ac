#pragma once
// A synthesizer for offline renders of one generator:
//
//   rig.engine->add(std::make_shared<GeneratorWriter>(oscillator));
#include "BrellinSynth/Engine/Nodes/Synthesizer.h"
#include "BrellinSynth/Graph/Generator.h"
#include "tests/support/AllocationGuard.h"

#include <memory>
#include <utility>

namespace fuzzmoor::test {

/// Pulls a generator and adds its channel 0 to output bus 0. The pull runs
/// with the audio-thread guard's mark on whatever thread renders it, so an
/// offline render guards the generators without the driver's file writing.
class GeneratorWriter final : public brellin::Synthesizer {
public:
    explicit GeneratorWriter(std::shared_ptr<brellin::Generator> g) : _g(std::move(g)) {}
    void evaluate(const brellin::SynthGraph& graph, int count) override {
        AllocationGuard::ThreadScope guarded;
        const brellin::BlockResult r = _g->calculatedSamples(graph, count);
        float* out = writableBus(graph, 0) + graph.busOffset;
        for (int k = 0; k < count; ++k) out[k] += static_cast<float>(r.channel(0)[k]);
    }

private:
    std::shared_ptr<brellin::Generator> _g;
};

}  // namespace fuzzmoor::test
