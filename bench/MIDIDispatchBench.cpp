// What one control change costs through the MIDI controller's dispatch, on the
// main thread, against the same work written out over plain vectors:
//
// - Dispatch: MIDIController::dispatchControlChange over a map of 64
//   controller bindings (controllers 0-15, four each, on any channel or on
//   channel 0) on a rig of 4 boards x 8 pedals of two knobs each; every eighth
//   binding drives a board level, the rest a pedal control (knob, Mix or
//   Level). Each call sends the next controller of 0-15 on channel 0, so
//   every call matches four bindings and writes four nodes.
// - Fused: the same channel and controller matching over a vector of plain
//   bindings, the same look-ups of boards and pedals by id (a linear scan, as
//   dispatch does), and the same node writes.
// Both are checked to leave the same node values before timing. The summary
// gives the median ratio; aim at most 3.
#include "BrellinFuzzmoor/Board/PedalBoard.h"
#include "BrellinFuzzmoor/Midi/MIDIController.h"
#include "BrellinFuzzmoor/Pedals/Pedal.h"
#include "BrellinFuzzmoor/Session/Fuzzmoor.h"
#include "BrellinSynth/Engine/Core/SynthesisEngine.h"
#include "BrellinSynth/Engine/Parameters/UIParam.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "Platform/Midi/LoopbackMidiBackend.h"
#include "bench/BenchSupport.h"
#include "bench/MedianReporter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace {

using namespace fuzzmoor;

constexpr int boardCount = 4;
constexpr int pedalsPerBoard = 8;
constexpr int bindingCount = 64;
constexpr int controllerCount = 16;

/// Two knobs over 0...10 and 0...1 beside the shared Mix and Level.
class TwoKnobPedal final : public Pedal {
public:
    TwoKnobPedal() : Pedal({.name = "Bench Two Knobs", .inputBus = 0, .outputBus = 0, .initialMix = 1.0}) {}
    std::vector<PedalKnob> effectKnobs() const override {
        return {{"Drive", drive.node(), {0.0, 10.0}}, {"Tone", tone.node(), {0.0, 1.0}}};
    }
    brellin::UIParam drive{this, "drive", 5.0};
    brellin::UIParam tone{this, "tone", 0.5};
};

struct Rig {
    Rig() {
        engine = brellin::SynthesisEngine::make(brellin::bench::applicationConfig());
        fuzzmoor = std::make_shared<Fuzzmoor>(engine, InputSource::testLoop());
        for (int b = 0; b < boardCount; ++b) {
            auto board = fuzzmoor->addBoard();
            for (int p = 0; p < pedalsPerBoard; ++p) {
                auto pedal = std::make_shared<TwoKnobPedal>();
                pedals.push_back(pedal);
                board->add(pedal);
            }
            fuzzmoor->finalizeBoard(board);
            boards.push_back(board);
        }
        MIDIMap map;
        for (int i = 0; i < bindingCount; ++i) {
            const std::uint8_t controller = std::uint8_t(i % controllerCount);
            const std::optional<std::uint8_t> channel = i % 2 == 0 ? std::nullopt : std::optional<std::uint8_t>(0);
            MIDIMap::CCTarget target =
                i % 8 == 7 ? MIDIMap::CCTarget(MIDIMap::BoardLevel{boards[std::size_t(i / 8 % boardCount)]->id(), "Board"})
                           : MIDIMap::CCTarget(MIDIMap::PedalControl{pedals[std::size_t((i * 5) % pedals.size())]->id(),
                                                                     i % 4, "Bench Two Knobs", "Drive"});
            map.ccs.push_back(MIDIMap::CCBinding{controller, channel, std::move(target), i % 3 == 0});
        }
        fuzzmoor->assignMidiMap(map);
        controller = std::make_shared<MIDIController>(engine, fuzzmoor, "Bench",
                                                      std::make_shared<platform::LoopbackMidiBackend>());
    }
    ~Rig() {
        controller.reset();
        fuzzmoor->teardown();
    }

    std::shared_ptr<brellin::SynthesisEngine> engine;
    std::shared_ptr<Fuzzmoor> fuzzmoor;
    std::vector<std::shared_ptr<PedalBoard>> boards;
    std::vector<std::shared_ptr<TwoKnobPedal>> pedals;
    std::shared_ptr<MIDIController> controller;
};

/// The map and the rig as plain vectors: what a hand-written dispatch would keep.
struct FusedRig {
    struct Control {
        brellin::UIParamNode* node;
        double lower;
        double upper;
    };
    struct PlainPedal {
        platform::Uuid id;
        std::vector<Control> controls;
    };
    struct PlainBoard {
        platform::Uuid id;
        brellin::UIParamNode* masterGain;
        std::vector<PlainPedal> pedals;
    };
    struct Binding {
        std::uint8_t controller;
        int channel;  // -1: any
        bool boardLevel;
        platform::Uuid id;
        std::int64_t index;
        bool inverted;
    };

    explicit FusedRig(const Rig& rig) {
        for (const auto& board : rig.boards) {
            PlainBoard plain{board->id(), board->outputStageNodes().masterGainNode.get(), {}};
            for (const auto& pedal : board->pedals()) {
                PlainPedal p{pedal->id(), {}};
                for (const PedalControl& c : pedal->ccMappableControls())
                    p.controls.push_back({c.node.get(), c.range.lower, c.range.upper});
                plain.pedals.push_back(std::move(p));
            }
            boards.push_back(std::move(plain));
        }
        const MIDIMap map = *rig.fuzzmoor->midiMap.get();
        for (const MIDIMap::CCBinding& b : map.ccs) {
            Binding plain{b.controller, b.channel ? int(*b.channel) : -1, false, {}, 0, b.inverted};
            if (const auto* level = std::get_if<MIDIMap::BoardLevel>(&b.target)) {
                plain.boardLevel = true;
                plain.id = level->boardID;
            } else {
                const auto& control = std::get<MIDIMap::PedalControl>(b.target);
                plain.id = control.pedalID;
                plain.index = control.controlIndex;
            }
            bindings.push_back(plain);
        }
    }

    void dispatch(std::uint8_t controller, std::uint8_t channel, std::uint8_t value) {
        const double v = double(value) / 127.0;
        for (const Binding& b : bindings) {
            if (b.controller != controller || (b.channel >= 0 && b.channel != channel)) continue;
            const double x = b.inverted ? 1.0 - v : v;
            if (b.boardLevel) {
                for (const PlainBoard& board : boards)
                    if (board.id == b.id) {
                        board.masterGain->update(x);
                        break;
                    }
                continue;
            }
            const Control* found = nullptr;
            for (const PlainBoard& board : boards) {
                for (const PlainPedal& pedal : board.pedals)
                    if (pedal.id == b.id) {
                        if (b.index >= 0 && b.index < std::int64_t(pedal.controls.size()))
                            found = &pedal.controls[std::size_t(b.index)];
                        break;
                    }
                if (found) break;
            }
            if (found) found->node->update(found->lower + x * (found->upper - found->lower));
        }
    }

    std::vector<PlainBoard> boards;
    std::vector<Binding> bindings;
};

std::vector<double> nodeValues(const Rig& rig) {
    std::vector<double> values;
    for (const auto& board : rig.boards) values.push_back(board->outputStageNodes().masterGainNode->value());
    for (const auto& pedal : rig.pedals)
        for (const PedalControl& c : pedal->ccMappableControls()) values.push_back(c.node->value());
    return values;
}

/// Both dispatches leave the same values after one pass over the controllers.
void checkAgreement() {
    Rig ours;
    Rig reference;
    FusedRig fused(reference);
    for (int c = 0; c < controllerCount; ++c) {
        ours.controller->dispatchControlChange(std::uint8_t(c), 0, std::uint8_t(c * 8 + 3));
        fused.dispatch(std::uint8_t(c), 0, std::uint8_t(c * 8 + 3));
    }
    if (nodeValues(ours) != nodeValues(reference)) {
        std::fprintf(stderr, "the fused dispatch does not write what the controller writes\n");
        std::abort();
    }
}

void BM_Dispatch(benchmark::State& state) {
    Rig rig;
    std::uint32_t n = 0;
    for (auto _ : state) {
        rig.controller->dispatchControlChange(std::uint8_t(n % controllerCount), 0, std::uint8_t(n % 128));
        ++n;
    }
}
BENCHMARK(BM_Dispatch);

void BM_Fused(benchmark::State& state) {
    Rig rig;
    FusedRig fused(rig);
    std::uint32_t n = 0;
    for (auto _ : state) {
        fused.dispatch(std::uint8_t(n % controllerCount), 0, std::uint8_t(n % 128));
        ++n;
    }
}
BENCHMARK(BM_Fused);

}  // namespace

int main(int argc, char** argv) {
    checkAgreement();
    return brellin::bench::runWithSummary(argc, argv, [](const brellin::bench::MedianReporter& r) {
        r.printRatio("dispatchControlChange / fused loop", "BM_Dispatch", "BM_Fused", "at most 3");
    });
}
