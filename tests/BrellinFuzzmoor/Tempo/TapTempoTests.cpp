#include "BrellinFuzzmoor/Tempo/TapTempo.h"

#include "BrellinFuzzmoor/Pedals/TempoSync.h"
#include "BrellinSynth/Engine/Parameters/UIParamNode.h"
#include "BrellinSynth/Sequencing/BrellinClock.h"
#include "Platform/ManualClock.h"
#include "tests/support/EngineTestRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzmoor::test {
namespace {

using platform::Nanoseconds;

constexpr double startBpm = 90.0;

Nanoseconds seconds(double s) { return Nanoseconds(std::llround(s * 1e9)); }

/// A tempo clock on an engine that never renders, and taps on a manual clock.
struct TapRig {
    EngineRig engine;
    std::shared_ptr<platform::ManualClock> time = std::make_shared<platform::ManualClock>(seconds(100.0));
    brellin::BrellinClock tempo{engine.engine, startBpm};
    TapTempo tapper{time};

    /// Taps once, then once more after each gap; returns what the last tap returned.
    std::optional<double> tapSeries(const std::vector<double>& gaps) {
        std::optional<double> last = tapper.tap(tempo);
        for (double gap : gaps) {
            time->advance(seconds(gap));
            last = tapper.tap(tempo);
        }
        return last;
    }
};

/// A pedal with one synced time parameter that re-applies the tempo by the
/// pedal rule and records when it was asked to, in a log shared by all.
class FakePedal {
public:
    FakePedal(std::string name, const brellin::BrellinClock& clock, std::vector<std::string>& log)
        : _name(std::move(name)), _clock(clock), _log(log) {}

    void applyTempoSync() {
        _log.push_back(_name);
        if (const auto division = sync.noteDivision())
            param.node->update(param.value(*division, _clock.bpm()).value);
    }

    TempoSyncableParam param{"time", "Time", std::make_shared<brellin::UIParamNode>(0.3),
                             TempoSyncableParam::Kind::time, {0.01, 2.0}};
    TempoSync sync = TempoSync::division(NoteDivision::quarter);

private:
    std::string _name;
    const brellin::BrellinClock& _clock;
    std::vector<std::string>& _log;
};

}  // namespace

TEST(TapTempoTest, TurnsTheSpacingOfRecentTapsIntoATempo) {
    struct Case {
        const char* name;
        std::vector<double> gaps;  // seconds between consecutive taps
        std::optional<double> lastTapSets;
        double bpm;                // the clock's tempo afterwards
        std::size_t kept;          // taps in the list afterwards: the most recent ones
    };
    const std::vector<Case> cases{
        {"one tap starts a list", {}, std::nullopt, startBpm, 1},
        {"0.5 s apart", {0.5, 0.5, 0.5}, 120.0, 120.0, 4},
        {"0.1 s apart are all dropped", {0.1, 0.1, 0.1}, std::nullopt, startBpm, 4},
        {"a short interval is dropped, the rest kept", {0.15, 0.5, 0.5}, 120.0, 120.0, 4},
        {"0.2 s is the shortest kept", {0.2}, 300.0, 300.0, 2},
        {"exactly 2 s keeps the list", {2.0}, 30.0, 30.0, 2},
        {"more than 2 s restarts it", {0.5, 2.001}, std::nullopt, 120.0, 1},
        {"after a restart only new taps count", {0.5, 3.0, 0.4}, 150.0, 150.0, 2},
        // Seven taps: only the last four intervals make the tempo (all six would give 138.46).
        {"seventh tap keeps five", {0.3, 0.3, 0.5, 0.5, 0.5, 0.5}, 120.0, 120.0, 5},
        {"the mean of intervals, not of tempos", {0.4, 0.8}, 100.0, 100.0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TapRig rig;
        const std::optional<double> last = rig.tapSeries(c.gaps);
        ASSERT_EQ(last.has_value(), c.lastTapSets.has_value());
        if (last) {
            EXPECT_DOUBLE_EQ(*last, *c.lastTapSets);
        }
        EXPECT_DOUBLE_EQ(rig.tempo.bpm(), c.bpm);

        std::vector<Nanoseconds> stamps{seconds(100.0)};
        for (double gap : c.gaps) stamps.push_back(stamps.back() + seconds(gap));
        const std::vector<Nanoseconds> expected(stamps.end() - static_cast<std::ptrdiff_t>(c.kept), stamps.end());
        EXPECT_EQ(rig.tapper.tapTimestamps.get(), expected);
    }
}

TEST(TapTempoTest, EmptyingAppendingAndTrimmingAreEachOneChange) {
    TapRig rig;
    std::vector<std::size_t> sizesHeard;
    const platform::Subscription token = rig.tapper.tapTimestamps.subscribe(
        [&](const std::vector<Nanoseconds>& taps) { sizesHeard.push_back(taps.size()); });

    rig.tapSeries({0.5, 0.5, 0.5, 0.5, 0.5});  // six taps: the last appends, then trims
    rig.time->advance(seconds(2.5));
    rig.tapper.tap(rig.tempo);  // empties, then appends

    EXPECT_EQ(sizesHeard, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 5, 0, 1}));
}

TEST(TapTempoTest, ResyncsTheGivenPedalsInTheirOrderOnlyWhenSyncIsOnAndATempoWasSet) {
    TapRig rig;
    std::vector<std::string> log;
    auto a = std::make_shared<FakePedal>("a", rig.tempo, log);
    auto b = std::make_shared<FakePedal>("b", rig.tempo, log);
    auto c = std::make_shared<FakePedal>("c", rig.tempo, log);
    c->sync = TempoSync::free();
    const std::vector<std::shared_ptr<FakePedal>> pedals{b, c, a};

    // A first tap sets no tempo, so nothing re-syncs even with sync on.
    EXPECT_EQ(rig.tapper.tap(rig.tempo, true, pedals), std::nullopt);
    EXPECT_TRUE(log.empty());

    // Sync off: the clock follows the taps, the pedals keep their knob values.
    rig.time->advance(seconds(0.5));
    EXPECT_EQ(rig.tapper.tap(rig.tempo, false, pedals), 120.0);
    EXPECT_EQ(rig.tempo.bpm(), 120.0);
    EXPECT_TRUE(log.empty());
    for (const auto& pedal : pedals) EXPECT_EQ(pedal->param.node->value(), 0.3);

    // Sync on: every given pedal, in the given order, by its own setting.
    rig.time->advance(seconds(0.25));
    EXPECT_EQ(rig.tapper.tap(rig.tempo, true, pedals), 160.0);
    EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_DOUBLE_EQ(a->param.node->value(), 60.0 / 160.0);
    EXPECT_DOUBLE_EQ(b->param.node->value(), 60.0 / 160.0);
    EXPECT_EQ(c->param.node->value(), 0.3);

    // Any range of pointers will do: here raw ones.
    log.clear();
    rig.time->advance(seconds(0.25));
    const std::vector<FakePedal*> raw{a.get(), c.get()};
    EXPECT_TRUE(rig.tapper.tap(rig.tempo, true, raw).has_value());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
}

}  // namespace fuzzmoor::test
