/*
 * Builds small pedals whose wet signals and controls a test can predict, and offers them by
 * construction, by list or through the registry. A pedal reads the installed death record in its
 * constructor, so a ScopedPedalDeathRecord must be live before the pedal is made. The graph hooks
 * join the input to the pedal's own parameter nodes and return the result; sample values are
 * computed only in CounterSeededNoise. The installed record, the noise counter and the armed flag
 * are process-wide, so what one test leaves in them is seen by the next.
 */
#include "tests/BrellinFuzzmoor/Support/TestPedalKinds.h"

#include "BrellinFuzzmoor/Pedals/PedalRegistry.h"
#include "BrellinSynth/Generators/Math/GeneratorOperators.h"
#include "tests/support/ConformanceCatalogue.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

namespace fuzzmoor::test {

using brellin::ValidGeneratorInput;

namespace {

// Guards installedDeathRecord, which scopes swap and pedal constructors read.
std::mutex deathRecordMutex;
// Null while no scope is live. Ownership is shared, so whoever got the record from current() keeps
// it alive after its scope has ended.
std::shared_ptr<DeathRecord> installedDeathRecord;

// Each noise takes the next value, so a seed depends on how many noises the process made before.
// Tests can compare instances with each other but not with stored samples.
std::atomic<std::uint64_t> noiseSeedCounter{1};

/// Spreads consecutive counter values over the whole state space.
std::uint64_t mixSeed(std::uint64_t x) {
    // Unsigned arithmetic wraps modulo 2^64, and the addition, the xor-shifts and the
    // multiplications by odd constants can each be undone. Different counter values therefore stay
    // different up to the zero check.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    // Zero must not come out: the xorshift in computeSamples maps zero to zero, and the noise
    // would stay at -amplitude for good.
    return x == 0 ? 0x2545F4914F6CDD1Dull : x;
}

}  // namespace

ScopedPedalDeathRecord::ScopedPedalDeathRecord(std::shared_ptr<DeathRecord> record) {
    std::lock_guard lock(deathRecordMutex);
    // The old record is kept and the new one installed under one lock. With scope B inside scope
    // A, B holds A's record as its previous one.
    _previous = std::exchange(installedDeathRecord, std::move(record));
}

ScopedPedalDeathRecord::~ScopedPedalDeathRecord() {
    std::lock_guard lock(deathRecordMutex);
    // Scopes must end in the reverse order of their start. Ending A while the inner B still lives
    // would put back the record from before A, and B would later reinstall A's.
    installedDeathRecord = std::move(_previous);
}

std::shared_ptr<DeathRecord> ScopedPedalDeathRecord::current() {
    std::lock_guard lock(deathRecordMutex);
    // The returned copy is made before the lock is released, so a scope changing on another thread
    // cannot disturb it.
    return installedDeathRecord;
}

// _state is initialised from _seed, which relies on _seed being declared first in the class.
// fetch_add returns the old value, so the first instance mixes 1.
CounterSeededNoise::CounterSeededNoise(double amplitude)
    : AudioGenerator(1), _amplitude(amplitude), _seed(mixSeed(noiseSeedCounter.fetch_add(1))), _state(_seed) {}

brellin::BlockResult CounterSeededNoise::computeSamples(const brellin::SynthGraph& graph, int count) {
    checkCount(count);
    double* out = _result.channel(0);
    for (int i = 0; i < count; ++i) {
        // A xorshift step: its three shifts must stay in this order to give this sequence. A
        // nonzero state never becomes zero, and the state carries over, so the next block goes on
        // where this one stopped.
        _state ^= _state << 13;
        _state ^= _state >> 7;
        _state ^= _state << 17;
        // The top 53 bits as a value in [0, 1), then onto [-1, 1).
        const double unit = static_cast<double>(_state >> 11) * 0x1.0p-53;
        // With amplitude 0.25, a unit of 0 gives -0.25, 0.5 gives 0 and 0.75 gives 0.125; +0.25
        // itself is not reached.
        out[i] = _amplitude * (2.0 * unit - 1.0);
    }
    return finish(graph, count);
}

FUZZMOOR_CONFORMANCE_ROW(CounterSeededNoise) {
    ConformanceRow row;
    row.name = "CounterSeededNoise";
    // The noise takes no input, so the harness goes unused. Every call makes an instance with a
    // new seed, so two made from this row differ in their samples.
    row.make = [](GeneratorHarness&) { return std::make_shared<CounterSeededNoise>(0.5); };
    row.rateClass = RateClass::audio;
    return row;
}

// Defines the same constructor for each kind, with the kind's own typeName as its name. The death
// record is fetched at construction, not at death. DestructorProbe is the last base, so it is
// destroyed after the kind's own members and before Pedal.
#define FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(Kind)                                                       \
    Kind::Kind(int inputBus, int outputBus)                                                        \
        : Pedal({.name = typeName, .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}), \
          DestructorProbe(ScopedPedalDeathRecord::current()) {}

// A new kind needs a line here, one in testPedalKinds() and one in the
// ScopedTestPedalRegistrations constructor. StandInTestPedal is absent because its name is only
// known at run time.
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(IdentityTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(NegatingTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(NoiseTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(WidenerTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(SwapperTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(ControlsTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(RebuildTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(SyncTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(ThrowingTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(ArmedThrowingTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(KnobGainTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(LooperTransportTestPedal)
FUZZMOOR_TEST_PEDAL_CONSTRUCTOR(TransportTestPedal)

#undef FUZZMOOR_TEST_PEDAL_CONSTRUCTOR

std::string IdentityTestPedal::summary() const { return "Passes its input as the wet signal: only the shared mix, bypass and level act."; }
std::string NegatingTestPedal::summary() const { return "Inverts the polarity of its input."; }
std::string NoiseTestPedal::summary() const { return "Adds a quarter-scale white noise of its own to its input; every instance plays a different noise."; }
std::string WidenerTestPedal::summary() const { return "Spreads one input to two sides: the input on the left, the inverted input on the right."; }
std::string SwapperTestPedal::summary() const { return "Trades its left and right inputs."; }
std::string ControlsTestPedal::summary() const { return "Scales its input by two knobs, with a slider and an advanced knob beside them."; }
std::string RebuildTestPedal::summary() const { return "Passes its input; a switch and a selector take effect only through a new graph."; }
std::string SyncTestPedal::summary() const { return "Scales its input by its time parameter, which can follow the tempo like its rate."; }
std::string ThrowingTestPedal::summary() const { return "Fails to build its graph."; }
std::string ArmedThrowingTestPedal::summary() const { return "Passes its input until armed; then fails to build its graph."; }

ValidGeneratorInput NegatingTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // Multiplying by -1 is exact in floating point, so tests may compare the samples for equality.
    return input * -1.0;
}

ValidGeneratorInput NoiseTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator+;
    // A new noise is made on every call, so building the same pedal again also changes what it
    // plays.
    return input + std::make_shared<CounterSeededNoise>(noiseAmplitude);
}

StereoSignal WidenerTestPedal::wideEffect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // The left side is the input itself with no generator added, so a test can check it by
    // identity.
    return StereoSignal{input, input * -1.0};
}

StereoSignal SwapperTestPedal::stereoEffect(const ValidGeneratorInput& left, const ValidGeneratorInput& right) {
    return StereoSignal{right, left};
}

ValidGeneratorInput ControlsTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // Tone and presence stay out of the product: they exist as controls only. An input of 0.25
    // with drive 1.5 and trim 0.5 gives 0.1875.
    return input * drive.node() * trim.node();
}

std::vector<PedalKnob> ControlsTestPedal::effectKnobs() const {
    return {{"Drive", drive.node(), {0.0, 2.0}}, {"Tone", tone.node(), {0.0, 1.0}}};
}

std::vector<PedalSlider> ControlsTestPedal::effectSliders() const {
    return {{"Presence", presence.node(), {-1.0, 1.0}}};
}

std::vector<PedalKnob> ControlsTestPedal::advancedKnobs() const { return {{"Trim", trim.node(), {0.0, 2.0}}}; }

std::vector<PedalSwitch> RebuildTestPedal::effectSwitches() const {
    // No graph hook is overridden here, so no setting changes the wet signal. The controls differ
    // in rebuildsOnChange, which Bright leaves unset and Voicing sets.
    return {PedalSwitch({.label = "Bright", .node = bright.node(), .options = {{"Off", 0.0}, {"On", 1.0}}}),
            PedalSwitch({.label = "Voicing",
                         .node = voicing.node(),
                         .options = {{"Clean", 0.0}, {"Hot", 1.0}},
                         .rebuildsOnChange = true})};
}

std::vector<PedalSelectorKnob> RebuildTestPedal::effectSelectors() const {
    // The stop values start at 1, and the parameter's default of 2.0 selects "Two".
    return {PedalSelectorKnob({.label = "Stages",
                               .node = stages.node(),
                               .stops = {{"One", 1.0}, {"Two", 2.0}, {"Three", 3.0}},
                               .rebuildsOnChange = true})};
}

std::vector<PedalButton> RebuildTestPedal::effectButtons() const { return {PedalButton::toggle("Boost", boost.node())}; }

std::vector<PedalKnob> SyncTestPedal::effectKnobs() const {
    return {{"Time", time.node(), timeRange}, {"Rate", rate.node(), rateRange}};
}

ValidGeneratorInput SyncTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // Rate does not enter the signal. At the default time of 0.25 an input of 1.0 gives 0.25.
    return input * time.node();
}

std::vector<TempoSyncableParam> SyncTestPedal::tempoSyncableParams() const {
    using Kind = TempoSyncableParam::Kind;
    // These are the nodes and ranges the knobs use, so a synced value and a turned knob act on the
    // same parameter within the same bounds. The first string matches the parameter's own name,
    // the second the knob's label.
    return {{"time", "Time", time.node(), Kind::time, {timeRange.lower, timeRange.upper}},
            {"rate", "Rate", rate.node(), Kind::rate, {rateRange.lower, rateRange.upper}}};
}

// Only the hook throws; the pedal can still be constructed, listed and asked for its summary.
ValidGeneratorInput ThrowingTestPedal::effect(const ValidGeneratorInput&) { throw std::runtime_error(message); }

namespace {
// No scope resets this flag, so a test that arms the kind must disarm it again, or later tests in
// the process will see the throw.
bool armedThrowingKindArmed = false;
}

void ArmedThrowingTestPedal::arm(bool armed) { armedThrowingKindArmed = armed; }

ValidGeneratorInput ArmedThrowingTestPedal::effect(const ValidGeneratorInput& input) {
    // The flag is read only while a graph is being built, so arming does not touch a graph that
    // already exists.
    if (armedThrowingKindArmed) throw std::runtime_error(message);
    return input;
}

std::string KnobGainTestPedal::summary() const { return "Scales its input by its gain knob over ten."; }

ValidGeneratorInput KnobGainTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // The factor is 1 / 10, so gain 5 halves the input. At gain 10 the product may differ from the
    // input by rounding, so compare with a tolerance.
    return input * gain.node() * (1.0 / gainRange.upper);
}

std::vector<PedalKnob> KnobGainTestPedal::effectKnobs() const { return {{"Gain", gain.node(), gainRange}}; }

std::string LooperTransportTestPedal::summary() const { return "Passes its input and notes every transport call it is given."; }

std::vector<PedalSwitch> LooperTransportTestPedal::effectSwitches() const {
    // The sync switch comes from syncToTempoSwitch(), so the pedal's face and the transport
    // interface describe the same control.
    return {PedalSwitch({.label = "Loop", .node = loopOn.node(), .options = {{"Off", 0.0}, {"On", 1.0}}}),
            syncToTempoSwitch()};
}

PedalSwitch LooperTransportTestPedal::syncToTempoSwitch() const {
    return PedalSwitch({.label = "Sync to Tempo", .node = syncToBeat.node(), .options = {{"Free", 0.0}, {"Sync", 1.0}}});
}

// The transport calls only append to the log, in call order; pressLoop() leaves loopOn as it was.
void LooperTransportTestPedal::pressLoop() { calls.push_back("pressLoop"); }
void LooperTransportTestPedal::resetLoop() { calls.push_back("resetLoop"); }
void LooperTransportTestPedal::stopPlayback() { calls.push_back("stopPlayback"); }
void LooperTransportTestPedal::toggleStopAtLoopEnd() { calls.push_back("toggleStopAtLoopEnd"); }
void LooperTransportTestPedal::toggleReverse() { calls.push_back("toggleReverse"); }

bool LooperTransportTestPedal::trackHasContent(int track) const {
    // The sign is tested before the cast, since -1 would turn into a huge index. A track outside
    // trackContent counts as empty.
    return track >= 0 && std::size_t(track) < trackContent.size() && trackContent[std::size_t(track)];
}

void LooperTransportTestPedal::toggleTrackMute(int track) {
    calls.push_back("toggleTrackMute(" + std::to_string(track) + ")");
}

void LooperTransportTestPedal::selectTrack(int track) {
    calls.push_back("selectTrack(" + std::to_string(track) + ")");
    // The number is stored as given, and selectedTrack() returns it from then on.
    selected = track;
}

std::string TransportTestPedal::summary() const { return "Passes its input; its one transport action is counted."; }

void TransportTestPedal::toggleMIDITransport() {
    // Counted before the callback runs, so onToggle already sees its own toggle in the count.
    // Calling an empty std::function would throw, hence the test.
    ++toggles;
    if (onToggle) onToggle();
}

StandInTestPedal::StandInTestPedal(std::string name, int inputBus, int outputBus)
    : Pedal({.name = std::move(name), .inputBus = inputBus, .outputBus = outputBus, .initialMix = 1.0}),
      DestructorProbe(ScopedPedalDeathRecord::current()) {
    _knobs.reserve(effectKnobCount);
    // Names run from knob1 to knob8. The _depth member is initialised before this body runs, so
    // the depth parameter is made ahead of them.
    for (int k = 1; k <= effectKnobCount; ++k)
        _knobs.push_back(std::make_unique<brellin::UIParam>(this, "knob" + std::to_string(k), knobDefault));
}

PedalKind StandInTestPedal::kind(std::string name) {
    // Both lambdas hold their own copy of the name, because they outlive this call. Asking for the
    // summary makes and destroys a temporary pedal, which takes the death record installed at that
    // moment.
    return PedalKind{
        .make = [name] { return std::shared_ptr<Pedal>(std::make_shared<StandInTestPedal>(name)); },
        .summary = [name] { return StandInTestPedal(name).summary(); },
    };
}

std::string StandInTestPedal::summary() const { return "Stands in for a kind of this name: eight knobs and an advanced knob."; }

ValidGeneratorInput StandInTestPedal::effect(const ValidGeneratorInput& input) {
    using brellin::operator*;
    // The constructor always fills _knobs, so front() is valid. At the default of 0.5 the wet
    // signal is half the input; the other knobs and the depth do not act on it.
    return input * _knobs.front()->node();
}

std::vector<PedalKnob> StandInTestPedal::effectKnobs() const {
    std::vector<PedalKnob> knobs;
    for (std::size_t k = 0; k < _knobs.size(); ++k)
        knobs.push_back({"Knob " + std::to_string(k + 1), _knobs[k]->node(), {0.0, 1.0}});
    return knobs;
}

std::vector<PedalKnob> StandInTestPedal::advancedKnobs() const { return {{"Depth", _depth.node(), {0.0, 1.0}}}; }

const std::vector<TestPedalKind>& testPedalKinds() {
    // Built once, on the first call, and alive until the program ends. It holds factories rather
    // than pedals, so every make() gives a new pedal under the record installed then.
    static const std::vector<TestPedalKind> kinds = [] {
        std::vector<TestPedalKind> list;
        // The null pointer only carries the type into the generic lambda and is never
        // dereferenced.
        auto add = [&list]<class Kind>(Kind*) {
            list.push_back({Kind::typeName, [] { return std::shared_ptr<Pedal>(std::make_shared<Kind>()); }});
        };
        add(static_cast<IdentityTestPedal*>(nullptr));
        add(static_cast<NegatingTestPedal*>(nullptr));
        add(static_cast<NoiseTestPedal*>(nullptr));
        add(static_cast<WidenerTestPedal*>(nullptr));
        add(static_cast<SwapperTestPedal*>(nullptr));
        add(static_cast<ControlsTestPedal*>(nullptr));
        add(static_cast<RebuildTestPedal*>(nullptr));
        add(static_cast<SyncTestPedal*>(nullptr));
        add(static_cast<ThrowingTestPedal*>(nullptr));
        add(static_cast<ArmedThrowingTestPedal*>(nullptr));
        add(static_cast<KnobGainTestPedal*>(nullptr));
        add(static_cast<LooperTransportTestPedal*>(nullptr));
        add(static_cast<TransportTestPedal*>(nullptr));
        return list;
    }();
    return kinds;
}

ScopedTestPedalRegistrations::ScopedTestPedalRegistrations() {
    // Each registration lives as long as its entry in _registrations, and the order of the calls
    // below fixes the order in which they are undone.
    auto add = [this]<class Kind>(Kind*) {
        _registrations.push_back(
            std::make_unique<ScopedPedalRegistration>(PedalType(Kind::typeName), PedalKind::of<Kind>()));
    };
    add(static_cast<IdentityTestPedal*>(nullptr));
    add(static_cast<NegatingTestPedal*>(nullptr));
    add(static_cast<NoiseTestPedal*>(nullptr));
    add(static_cast<WidenerTestPedal*>(nullptr));
    add(static_cast<SwapperTestPedal*>(nullptr));
    add(static_cast<ControlsTestPedal*>(nullptr));
    add(static_cast<RebuildTestPedal*>(nullptr));
    add(static_cast<SyncTestPedal*>(nullptr));
    add(static_cast<ThrowingTestPedal*>(nullptr));
    add(static_cast<ArmedThrowingTestPedal*>(nullptr));
    add(static_cast<KnobGainTestPedal*>(nullptr));
    add(static_cast<LooperTransportTestPedal*>(nullptr));
    add(static_cast<TransportTestPedal*>(nullptr));
}

// The language does not fix the order in which a vector destroys its elements, so they are popped
// from the back one at a time.
ScopedTestPedalRegistrations::~ScopedTestPedalRegistrations() {
    // Innermost first, so each registration hands back what it replaced.
    while (!_registrations.empty()) _registrations.pop_back();
}

}  // namespace fuzzmoor::test
