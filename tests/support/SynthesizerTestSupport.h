#pragma once
// Synthesizers for the scheduling and synthesizer tests: a test-only live
// parameter member, a generator that ends after a number of computes, and a
// tone that writes its parameter to a bus through the real bus writer.
#include "BrellinSynth/Graph/AudioGenerator.h"
#include "BrellinSynth/Graph/DoneActionWatchable.h"
#include "BrellinSynth/Engine/Parameters/ParameterMember.h"
#include "BrellinSynth/Engine/Parameters/ParameterTable.h"
#include "BrellinSynth/Graph/RootRegistration.h"
#include "BrellinSynth/Engine/Nodes/SynthesizerBase.h"
#include "tests/support/DestructorProbe.h"

#include <atomic>
#include <memory>
#include <string_view>
#include <thread>

namespace fuzzmoor::test {

/// A live value that outputs its target flat and counts its primes.
class TestValueNode final : public brellin::AudioGenerator, public brellin::LiveParameterValue {
public:
    explicit TestValueNode(double value) : brellin::AudioGenerator(1), _target(value) {}

    void writeAtomicValue(double value) override { _target.store(value); }
    double value() const override { return _target.load(); }
    void primeRampOrigin() override {
        _primes.fetch_add(1);
        _primeThread.store(std::this_thread::get_id());
    }
    brellin::BlockResult computeSamples(const brellin::SynthGraph&, int count) override {
        checkCount(count);
        const double v = _target.load();
        for (int i = 0; i < count; ++i) _result.channel(0)[i] = v;
        return _result.view(count);
    }

    int primes() const { return _primes.load(); }
    std::thread::id primeThread() const { return _primeThread.load(); }

private:
    std::atomic<double> _target;
    std::atomic<int> _primes{0};
    std::atomic<std::thread::id> _primeThread{};
};

/// A live parameter member backed by a TestValueNode.
class TestParam final : public brellin::ParameterMember {
public:
    template <class Owner>
    TestParam(Owner* owner, std::string_view name, double value)
        : brellin::ParameterMember(owner, name, Kind::live), node(std::make_shared<TestValueNode>(value)) {}
    brellin::ValidGeneratorInput projectedAsValidInput() const override { return node; }

    const std::shared_ptr<TestValueNode> node;
};

/// A member whose entry is a plain number, not a live value.
class ConstantMember final : public brellin::ParameterMember {
public:
    template <class Owner>
    ConstantMember(Owner* owner, std::string_view name) : brellin::ParameterMember(owner, name, Kind::ui) {}
    brellin::ValidGeneratorInput projectedAsValidInput() const override { return 3.0; }
};

/// Outputs zeros and reports done after `computes` computes (with freeNode).
class EndingGenerator final : public brellin::AudioGenerator, public brellin::DoneActionWatchable {
public:
    static std::shared_ptr<EndingGenerator> make(int computes,
                                                 brellin::DoneAction action = brellin::DoneAction::freeNode) {
        auto generator = std::make_shared<EndingGenerator>(computes, action);
        brellin::registerAutoFreeProbe(generator, action);
        return generator;
    }
    EndingGenerator(int computes, brellin::DoneAction action)
        : brellin::AudioGenerator(1), _left(computes), _action(action) {}

    bool isDone() const override { return _done.load(std::memory_order_relaxed); }
    brellin::BlockResult computeSamples(const brellin::SynthGraph&, int count) override {
        checkCount(count);
        if (_left > 0 && --_left == 0 && _action == brellin::DoneAction::freeNode)
            _done.store(true, std::memory_order_relaxed);
        return _result.view(count);
    }

private:
    int _left;
    brellin::DoneAction _action;
    std::atomic<bool> _done{false};
};

/// Writes its `gain` parameter to audio bus `bus`; may end through a probe.
class TestTone : public brellin::SynthesizerBase, public DestructorProbe {
public:
    explicit TestTone(int bus = 5, double gain = 0.5, int endAfter = 0,
                      std::shared_ptr<DeathRecord> deaths = nullptr, int tag = 0)
        : DestructorProbe(std::move(deaths), tag), _gain(this, "_gain", gain), _bus(bus), _endAfter(endAfter) {}

    void build() override {
        builds.fetch_add(1);
        output(_bus, _gain.node);
        if (_endAfter > 0) addOutputGenerator(EndingGenerator::make(_endAfter));
    }

    TestParam& gain() { return _gain; }
    std::atomic<int> builds{0};

private:
    TestParam _gain;
    int _bus;
    int _endAfter;
};

}  // namespace fuzzmoor::test
