#pragma once
// The event list the performance panels' benchmarks show: one event that
// starts eight held processes ("voice 1" to "voice 8", no body), which stay
// playing until released or killed.
#include "BrellinSynth/Envelopes/Envelope.h"
#include "BrellinSynth/Performance/BrellinEventList.h"
#include "BrellinSynth/Performance/BrellinProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace brellin::bench {

inline std::shared_ptr<BrellinEventList> eightProcessList(const std::shared_ptr<SynthesisEngine>& engine) {
    std::vector<std::shared_ptr<BrellinProcess>> processes;
    for (int i = 0; i < 8; ++i)
        processes.push_back(std::make_shared<BrellinProcess>(BrellinProcess::Parameters{
            .id = "voice " + std::to_string(i + 1),
            .envelope = Envelope(Envelope::Breakpoints{.levels = {1, 1, 0}, .durations = {0.5, 0.05}, .releaseNode = 1})}));
    return BrellinEventList::make({.id = "set1", .events = {{.starts = processes}}, .engine = engine});
}

}  // namespace brellin::bench
