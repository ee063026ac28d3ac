#pragma once
// The two sides every peer comparison times over bench/PeerPass.h's file:
//
// - ours: a board on an engine as the rig plays it (input channel 0 through a
//   pass-through into the head bus, the pedals made by the registry from their
//   kind names, the output stage on outputs 0 and 1), each block rendered by
//   processBlock on this thread;
// - theirs: a chain of peer plug-ins on the offline LV2 host (the first fed the
//   file's block on every audio input, each next one fed the one before's
//   first output), their control ports set by symbol, their worker requests
//   timed with them.
//
//   registerPass("BM_OursCompressor", [&form](benchmark::State& s) { runOurs(s, form); });
//   registerPass("BM_PeerCompressor", [&chain](benchmark::State& s) { runPeerChain(s, chain); });
//
// Each pass is warm (the file's first second is played once before it) and
// reported by reportPass: the processing thread's CPU over the pass. Asked
// to, a side whose output over the warm-up is its input is not timed: it is
// not processing.
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Pedals/PedalControls.h"
#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/FlushToZero.h"
#include "bench/BenchBoard.h"
#include "bench/BenchSupport.h"
#include "bench/Lv2PeerHost.h"
#include "bench/PeerPass.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brellin::bench::peer {

/// How far a side's output strays from the file it was fed over the warm-up:
/// whether it processes at all (a bypassed plug-in does not).
class InputStray {
public:
    void add(const float* in, const float* out) {
        for (int i = 0; i < blockSize; ++i) {
            const double d = static_cast<double>(out[i]) - in[i];
            _sum += d * d;
        }
        _count += blockSize;
    }
    bool processing() const { return _count > 0 && std::sqrt(_sum / static_cast<double>(_count)) > 1e-4; }

private:
    double _sum = 0.0;
    std::int64_t _count = 0;
};

// ---- Ours ----------------------------------------------------------------------

/// A pedal kind, and selector stops set by label and stop title before the
/// pedal joins the board (they shape the graph it builds there), and knobs
/// set by label.
struct PedalSetting {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> selectors;
    std::vector<std::pair<std::string, double>> knobs = {};
};

struct BoardForm {
    std::string benchmark;
    std::string label;
    std::vector<PedalSetting> pedals;
};

/// The first kind of the form the registry cannot make, if any.
inline std::optional<std::string> missingKind(const BoardForm& form) {
    for (const PedalSetting& pedal : form.pedals)
        if (!fuzzmoor::PedalRegistry::makePedal(pedal.kind)) return pedal.kind;
    return std::nullopt;
}

inline std::shared_ptr<fuzzmoor::Pedal> makePedal(const PedalSetting& setting) {
    auto pedal = fuzzmoor::PedalRegistry::makePedal(setting.kind);
    if (!pedal) throw std::runtime_error("\"" + setting.kind + "\" is not registered");
    for (const auto& [label, title] : setting.selectors) {
        const auto selectors = pedal->effectSelectors();
        const auto selector = std::find_if(selectors.begin(), selectors.end(),
                                           [&](const fuzzmoor::PedalSelectorKnob& s) { return s.label == label; });
        if (selector == selectors.end())
            throw std::runtime_error("\"" + setting.kind + "\" has no selector \"" + label + "\"");
        const auto stop = std::find_if(selector->stops.begin(), selector->stops.end(),
                                       [&](const fuzzmoor::PedalSelectorKnob::Stop& s) { return s.title == title; });
        if (stop == selector->stops.end())
            throw std::runtime_error("\"" + setting.kind + "\" " + label + " has no stop \"" + title + "\"");
        selector->node->update(stop->value);
    }
    for (const auto& [label, value] : setting.knobs) {
        const auto knobs = pedal->effectKnobs();
        const auto knob = std::find_if(knobs.begin(), knobs.end(), [&](const fuzzmoor::PedalKnob& k) { return k.label == label; });
        if (knob == knobs.end()) throw std::runtime_error("\"" + setting.kind + "\" has no knob \"" + label + "\"");
        knob->node->update(value);
    }
    return pedal;
}

/// The board as the rig plays it (bench/BenchBoard.h), with the form's pedals.
/// The caller is the render thread: it drives processBlock itself.
class OurBoard : public BenchBoard {
public:
    explicit OurBoard(const BoardForm& form) : BenchBoard(pedalsOf(form)) {}
    const float* left() const { return output(0); }

private:
    static std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedalsOf(const BoardForm& form) {
        std::vector<std::shared_ptr<fuzzmoor::Pedal>> pedals;
        for (const PedalSetting& setting : form.pedals) pedals.push_back(makePedal(setting));
        return pedals;
    }
};

/// With `mustProcess`, a board whose output over the warm-up is its input is
/// not timed.
inline void runOurs(benchmark::State& state, const BoardForm& form, bool mustProcess = false) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    std::unique_ptr<OurBoard> made;
    try {
        made = std::make_unique<OurBoard>(form);
    } catch (const std::exception& refusal) {
        // A kind that changed its controls: say which, and measure the rest.
        state.SkipWithError(refusal.what());
        return;
    }
    OurBoard& board = *made;
    InputStray stray;
    for (int b = 0; b < warmUpBlocks(file); ++b) {
        board.process(file.block(b));
        stray.add(file.block(b), board.left());
    }
    if (mustProcess && !stray.processing()) return state.SkipWithError("our board leaves its input as it is");
    const auto play = [&board, &file](int b) {
        const double start = threadCpuSeconds();
        board.process(file.block(b));
        return threadCpuSeconds() - start;
    };
    timedPasses(state, file, "our board", play, [&board] { return board.left(); });
}

// ---- Theirs --------------------------------------------------------------------

/// A peer plug-in and the control ports set, by symbol, before it is activated.
struct PeerSetting {
    std::string uri;
    std::vector<std::pair<std::string, float>> controls;
};

/// Why some plug-in of the chain cannot run here, or nothing when all can.
inline std::optional<std::string> chainUnavailable(const std::vector<PeerSetting>& chain) {
    for (const PeerSetting& peer : chain)
        if (auto missing = PeerPlugin::unavailable(peer.uri)) return missing;
    return std::nullopt;
}

/// With `mustProcess`, a chain whose output over the warm-up is its input is
/// not timed.
inline void runPeerChain(benchmark::State& state, const std::vector<PeerSetting>& chain, bool mustProcess = false) {
    const PluckedFile& file = PluckedFile::shared();
    const platform::ScopedFlushToZero flushToZero;  // as every real-time thread runs
    std::vector<std::unique_ptr<PeerPlugin>> plugins;
    try {
        for (const PeerSetting& peer : chain) {
            plugins.push_back(std::make_unique<PeerPlugin>(peer.uri));
            for (const auto& [symbol, value] : peer.controls) plugins.back()->setControl(symbol, value);
            plugins.back()->activate();
        }
    } catch (const std::exception& refusal) {
        state.SkipWithError(refusal.what());
        return;
    }
    const auto play = [&](int b) {
        plugins.front()->feedMono(file.block(b));
        const double start = threadCpuSeconds();
        for (std::size_t p = 0; p < plugins.size(); ++p) {
            if (p > 0) plugins[p]->feedMono(plugins[p - 1]->out());
            plugins[p]->process();
        }
        return threadCpuSeconds() - start;
    };
    const auto requests = [&plugins] {
        int total = 0;
        for (const auto& plugin : plugins) total += plugin->workRequests();
        return total;
    };
    InputStray stray;
    for (int b = 0; b < warmUpBlocks(file); ++b) {
        play(b);
        stray.add(file.block(b), plugins.back()->out());
    }
    if (mustProcess && !stray.processing()) return state.SkipWithError("the peer leaves its input as it is");
    const int requestsBeforePass = requests();
    timedPasses(state, file, "the peer", play, [&plugins] { return plugins.back()->out(); });
    // Work a plug-in asks for while timed runs inside its run() and is counted in.
    state.counters["timed work"] = requests() - requestsBeforePass;
}

}  // namespace brellin::bench::peer
