#include "BrellinSynth/Generators/Filters/ButterworthSectionEngine.h"

#include "BrellinSynth/Generators/Filters/BiquadCascade.h"
#include "BrellinSynth/Queues/SPSCQueue.h"
#include "Platform/Precondition.h"
#include "Platform/WakeSignal.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>

namespace brellin {

// ---- Packets and the standard factory ----------------------------------------------

BiquadCoeffPacket BiquadCoeffPacket::of(std::span<const BiquadCoeffs> sections) {
    BiquadCoeffPacket packet;
    const std::size_t n = std::min<std::size_t>(sections.size(), 4);
    for (std::size_t i = 0; i < n; ++i) {
        const BiquadCoeffs& k = sections[i];
        double* d = packet.d.data() + 5 * i;
        d[0] = k.nb0;
        d[1] = k.nb1;
        d[2] = k.nb2;
        d[3] = k.na1;
        d[4] = k.na2;
    }
    packet.numSections = static_cast<int>(n);
    return packet;
}

namespace {

class StandardSetupFactory final : public ButterworthSetupFactory {
public:
    BiquadCascadeSetup* create(const BiquadCoeffPacket& packet) override {
        return BiquadCascadeSetup::create(packet.d.data(), packet.numSections);
    }
    void destroy(BiquadCascadeSetup* setup) noexcept override { BiquadCascadeSetup::destroy(setup); }
};

}  // namespace

const std::shared_ptr<ButterworthSetupFactory>& ButterworthSetupFactory::standard() {
    static const std::shared_ptr<ButterworthSetupFactory> factory = std::make_shared<StandardSetupFactory>();
    return factory;
}

// ---- What the render and the setup thread share ------------------------------------

struct ButterworthSectionEngine::Link {
    Link(const QueueCapacities& capacities, std::shared_ptr<ButterworthSetupFactory> f)
        : designs(capacities.coefficients), setups(capacities.responses), kills(capacities.kills),
          factory(std::move(f)) {}

    SPSCQueue<BiquadCoeffPacket> designs;     // render -> setup thread
    SPSCQueue<BiquadCascadeSetup*> setups;    // setup thread -> render
    SPSCQueue<BiquadCascadeSetup*> kills;     // render -> setup thread
    platform::WakeSignal wake;
    std::atomic<bool> stop{false};
    const std::shared_ptr<ButterworthSetupFactory> factory;
};

namespace {

template <typename T>
int queued(const SPSCQueue<T>& queue) {
    // The consumer's count first: read the other way round, a pop between the
    // two loads could make the difference negative.
    const std::int64_t read = queue.readIndex();
    return static_cast<int>(queue.writeIndex() - read);
}

constexpr std::chrono::milliseconds busyPeriod{1};
constexpr std::chrono::milliseconds longestLook{128};

}  // namespace

// ---- Construction and destruction ------------------------------------------------

std::vector<double> ButterworthSectionEngine::qTable(int order) {
    const int n = clampedOrder(order);
    std::vector<double> qs;
    for (int k = 1; k <= n / 2; ++k)
        qs.push_back(-1.0 / (2.0 * std::cos((2.0 * k + n - 1.0) * std::numbers::pi / (2.0 * n))));
    return qs;
}

ButterworthSectionEngine::ButterworthSectionEngine(const Parameters& p)
    : _order(clampedOrder(p.order)),
      _sections(_order / 2),
      _hasFirstOrder(_order % 2 == 1),
      _qs(qTable(_order)),
      _stages(static_cast<std::size_t>(_sections)),
      _scratch(std::make_unique<double[]>(blockCapacity)),
      _cachedCoeffs(static_cast<std::size_t>(_sections)),
      _designers(p.designers),
      _threadName(p.threadName.full),
      _cascadeState(_sections > 0 ? static_cast<std::size_t>(2 * _sections + 2) : 0) {
    platform::precondition(_designers.firstOrder != nullptr && _designers.secondOrder != nullptr,
                           "ButterworthSectionEngine needs both designers");
    if (_sections == 0) return;
    _link = std::make_shared<Link>(p.queues, p.setupFactory ? p.setupFactory : ButterworthSetupFactory::standard());
    _thread = std::thread([link = _link] { runSetupThread(link); });
    ::pthread_setname_np(_thread.native_handle(), p.threadName.system);
}

ButterworthSectionEngine::~ButterworthSectionEngine() {
    if (!_link) return;
    _link->stop.store(true, std::memory_order_release);
    _link->wake.signal();
    _thread.join();
    // The thread has drained both setup queues on its way out; whatever a
    // render raced in after that is swept here.
    ButterworthSetupFactory& factory = *_link->factory;
    if (_setup != nullptr) factory.destroy(_setup);
    while (auto s = _link->setups.dequeue()) factory.destroy(*s);
    while (auto s = _link->kills.dequeue()) factory.destroy(*s);
}

// ---- Queue meters --------------------------------------------------------------------

int ButterworthSectionEngine::pendingDesigns() const { return _link ? queued(_link->designs) : 0; }
std::int64_t ButterworthSectionEngine::sentDesigns() const { return _link ? _link->designs.writeIndex() : 0; }
int ButterworthSectionEngine::waitingSetups() const { return _link ? queued(_link->setups) : 0; }
int ButterworthSectionEngine::retiredSetups() const { return _link ? queued(_link->kills) : 0; }

// ---- The scalar sections ---------------------------------------------------------------

namespace {

void runFirstOrder(const FirstOrderCoeffs& k, FirstOrderState& state, const double* x, int held, double* out,
                   int count) {
    double x1 = state.x1, y1 = state.y1;
    const auto step = [&](double xi) {
        const double y = k.b0 * xi + k.b1 * x1 - k.na1 * y1;
        x1 = xi;
        y1 = y;
        return y;
    };
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    state = FirstOrderState{x1, y1};
}

void runSection(const BiquadCoeffs& k, BiquadState& state, const double* x, int held, double* out, int count) {
    double x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    for (int i = 0; i < held; ++i) out[i] = directFormIStep(k, x[i], x1, x2, y1, y2);
    for (int i = held; i < count; ++i) out[i] = directFormIStep(k, 0.0, x1, x2, y1, y2);
    state = BiquadState{x1, x2, y1, y2};
}

/// Coefficients that start at `start` and step by `delta` after every sample.
struct MovingFirstOrder {
    FirstOrderCoeffs now;
    FirstOrderCoeffs delta;
};

void runMovingFirstOrder(MovingFirstOrder k, FirstOrderState& state, const double* x, int held, double* out,
                         int count) {
    double b0 = k.now.b0, b1 = k.now.b1, a1 = k.now.na1;
    double x1 = state.x1, y1 = state.y1;
    const auto step = [&](double xi) {
        const double y = b0 * xi + b1 * x1 - a1 * y1;
        x1 = xi;
        y1 = y;
        b0 += k.delta.b0;
        b1 += k.delta.b1;
        a1 += k.delta.na1;
        return y;
    };
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    state = FirstOrderState{x1, y1};
}

void runMovingSection(const BiquadCoeffs& start, const BiquadCoeffs& delta, BiquadState& state, const double* x,
                      int held, double* out, int count) {
    BiquadCoeffs k = start;
    double x1 = state.x1, x2 = state.x2, y1 = state.y1, y2 = state.y2;
    const auto step = [&](double xi) {
        const double y = directFormIStep(k, xi, x1, x2, y1, y2);
        k.nb0 += delta.nb0;
        k.nb1 += delta.nb1;
        k.nb2 += delta.nb2;
        k.na1 += delta.na1;
        k.na2 += delta.na2;
        return y;
    };
    for (int i = 0; i < held; ++i) out[i] = step(x[i]);
    for (int i = held; i < count; ++i) out[i] = step(0.0);
    state = BiquadState{x1, x2, y1, y2};
}

int heldOf(const double* input, int inputLength, int count) {
    return input == nullptr ? 0 : std::clamp(inputLength, 0, count);
}

}  // namespace

void ButterworthSectionEngine::updateCoefficients(double freq, double sampleRate) noexcept {
    if (_hasFirstOrder) _cachedFirstOrder = _designers.firstOrder(freq, sampleRate);
    for (int k = 0; k < _sections; ++k)
        _cachedCoeffs[static_cast<std::size_t>(k)] =
            _designers.secondOrder(freq, _qs[static_cast<std::size_t>(k)], sampleRate);
}

template <class FirstOrder, class Section>
void ButterworthSectionEngine::runScalarSections(const double* input, int inputLength, double* output, int count,
                                                 FirstOrder firstOrder, Section section) noexcept {
    takeStateFromCascade();
    // Section s of S writes into the output when S - s is odd, else into the
    // scratch block, so the last one always ends in the output.
    const int total = _sections + (_hasFirstOrder ? 1 : 0);
    const auto target = [&](int s) { return (total - s) % 2 == 1 ? output : _scratch.get(); };
    const double* source = input;
    int held = heldOf(input, inputLength, count);
    int s = 0;
    if (_hasFirstOrder) {
        firstOrder(source, held, target(s));
        source = target(s++);
        held = count;
    }
    for (int k = 0; k < _sections; ++k, ++s) {
        section(k, source, held, target(s));
        source = target(s);
        held = count;
    }
    flushStates();
}

void ButterworthSectionEngine::processCached(const double* input, int inputLength, double* output,
                                             int count) noexcept {
    runScalarSections(
        input, inputLength, output, count,
        [&](const double* in, int held, double* out) {
            runFirstOrder(_cachedFirstOrder, _firstOrderState, in, held, out, count);
        },
        [&](int k, const double* in, int held, double* out) {
            runSection(_cachedCoeffs[static_cast<std::size_t>(k)], _stages[static_cast<std::size_t>(k)], in, held,
                       out, count);
        });
}

void ButterworthSectionEngine::processModulated(const double* input, int inputLength, double* output, int count,
                                                double freqStart, double freqEnd, double sampleRate) noexcept {
    // Sample i runs at start + (end - start) i / (count - 1), accumulated.
    const double step = count >= 2 ? 1.0 / (count - 1) : 0.0;
    runScalarSections(
        input, inputLength, output, count,
        [&](const double* in, int held, double* out) {
            const FirstOrderCoeffs a = _designers.firstOrder(freqStart, sampleRate);
            const FirstOrderCoeffs b = _designers.firstOrder(freqEnd, sampleRate);
            const MovingFirstOrder k{a, {(b.b0 - a.b0) * step, (b.b1 - a.b1) * step, (b.na1 - a.na1) * step}};
            runMovingFirstOrder(k, _firstOrderState, in, held, out, count);
        },
        [&](int k, const double* in, int held, double* out) {
            const double q = _qs[static_cast<std::size_t>(k)];
            const BiquadCoeffs a = _designers.secondOrder(freqStart, q, sampleRate);
            const BiquadCoeffs b = _designers.secondOrder(freqEnd, q, sampleRate);
            const BiquadCoeffs delta{(b.nb0 - a.nb0) * step, (b.nb1 - a.nb1) * step, (b.nb2 - a.nb2) * step,
                                     (b.na1 - a.na1) * step, (b.na2 - a.na2) * step};
            runMovingSection(a, delta, _stages[static_cast<std::size_t>(k)], in, held, out, count);
        });
}

void ButterworthSectionEngine::processBlock(const double* input, int inputLength, double* output, int count,
                                            double freq, double sampleRate) noexcept {
    bool wakeSetupThread = false;
    // A comparison with NaN is false, so a NaN cut-off counts as a change.
    if (!(freq == _prevFreq) || !(sampleRate == _prevSampleRate)) {
        updateCoefficients(freq, sampleRate);
        _prevFreq = freq;
        _prevSampleRate = sampleRate;
        if (_link) {
            if (_link->designs.enqueue(BiquadCoeffPacket::of(_cachedCoeffs))) {
                wakeSetupThread = true;
            } else {
                // The thread is behind: design and send again next block.
                _prevFreq = -1.0;
                _prevSampleRate = -1.0;
            }
        }
    }
    if (_link && takeWaitingSetup()) wakeSetupThread = true;
    // Woken only now, after the take, and the thread does nothing before its
    // first wake: the first block is always filtered by the scalar sections,
    // however fast the thread.
    if (wakeSetupThread) _link->wake.signal();

    if (_setup == nullptr) {
        processCached(input, inputLength, output, count);
        return;
    }

    const int held = heldOf(input, inputLength, count);
    double* const scratch = _scratch.get();
    const double* source = input;
    if (_hasFirstOrder) {
        runFirstOrder(_cachedFirstOrder, _firstOrderState, input, held, scratch, count);
        _firstOrderState.flushOutput();
        source = scratch;
    } else if (held < count) {
        // The cascade reads whole blocks: a short input is padded with zeros.
        std::copy(input, input + held, scratch);
        std::fill(scratch + held, scratch + count, 0.0);
        source = scratch;
    }
    giveStateToCascade();
    _setup->run(source, 1, output, 1, _cascadeState.data(), count);
    for (std::size_t i = 2; i < _cascadeState.size(); ++i) _cascadeState[i] = BiquadState::flushed(_cascadeState[i]);
}

bool ButterworthSectionEngine::takeWaitingSetup() noexcept {
    // The current cascade can only leave through the kill queue: with no room
    // there it runs on, and the new one waits for a later block.
    if (_setup != nullptr && queued(_link->kills) >= _link->kills.capacity()) return false;
    std::optional<BiquadCascadeSetup*> next = _link->setups.dequeue();
    if (!next) return false;
    if (_setup != nullptr) _link->kills.enqueue(_setup);
    _setup = *next;
    return true;
}

void ButterworthSectionEngine::giveStateToCascade() noexcept {
    if (_stateInCascade) return;
    // The first section's delayed inputs, then each section's delayed outputs
    // (which the next section reads as its delayed inputs).
    _cascadeState[0] = _stages[0].x1;
    _cascadeState[1] = _stages[0].x2;
    for (int k = 0; k < _sections; ++k) {
        _cascadeState[static_cast<std::size_t>(2 + 2 * k)] = _stages[static_cast<std::size_t>(k)].y1;
        _cascadeState[static_cast<std::size_t>(3 + 2 * k)] = _stages[static_cast<std::size_t>(k)].y2;
    }
    _stateInCascade = true;
}

void ButterworthSectionEngine::takeStateFromCascade() noexcept {
    if (!_stateInCascade) return;
    for (int k = 0; k < _sections; ++k) {
        BiquadState& stage = _stages[static_cast<std::size_t>(k)];
        stage.x1 = _cascadeState[static_cast<std::size_t>(2 * k)];
        stage.x2 = _cascadeState[static_cast<std::size_t>(2 * k + 1)];
        stage.y1 = _cascadeState[static_cast<std::size_t>(2 * k + 2)];
        stage.y2 = _cascadeState[static_cast<std::size_t>(2 * k + 3)];
    }
    _stateInCascade = false;
}

void ButterworthSectionEngine::flushStates() noexcept {
    if (_hasFirstOrder) _firstOrderState.flushOutput();
    for (BiquadState& stage : _stages) stage.flushOutputs();
}

// ---- The setup thread -------------------------------------------------------------------

// Each pass destroys what was retired, delivers a setup it kept back, and
// makes a setup of the next design; passes repeat while they find work.
// Between them the thread sleeps on the wake signal, which the render fires
// whenever it leaves work. Once work has come it also looks on its own every
// millisecond, doubling the wait at each look that finds nothing; past 128 ms
// it sleeps until woken again, so an idle filter costs no wake-ups at all.
// Nothing depends on those looks: they are a net under the wake signal.
void ButterworthSectionEngine::runSetupThread(const std::shared_ptr<Link>& link) {
    ButterworthSetupFactory& factory = *link->factory;
    // A setup made while the render had not yet taken the two before it: it
    // goes out as soon as a slot frees, and only the newest is kept.
    BiquadCascadeSetup* kept = nullptr;
    std::chrono::milliseconds period{0};
    while (!link->stop.load(std::memory_order_acquire)) {
        if (period.count() == 0)
            link->wake.wait();
        else
            link->wake.waitFor(period);
        if (link->stop.load(std::memory_order_acquire)) break;

        bool worked = false;
        for (bool again = true; again && !link->stop.load(std::memory_order_acquire);) {
            again = false;
            while (auto retired = link->kills.dequeue()) {
                factory.destroy(*retired);
                worked = true;
            }
            if (kept != nullptr && link->setups.enqueue(kept)) {
                kept = nullptr;
                again = true;
            }
            if (auto design = link->designs.dequeue()) {
                again = true;
                if (BiquadCascadeSetup* made = factory.create(*design)) {
                    if (link->setups.enqueue(made)) {
                        // Queued behind it, a kept older one is worth nothing now.
                        if (kept != nullptr) factory.destroy(kept);
                        kept = nullptr;
                    } else {
                        if (kept != nullptr) factory.destroy(kept);
                        kept = made;
                    }
                }
            }
            worked = worked || again;
        }
        if (kept != nullptr || worked)
            period = busyPeriod;
        else if (period.count() != 0)
            period = period * 2 > longestLook ? std::chrono::milliseconds(0) : period * 2;
    }
    if (kept != nullptr) factory.destroy(kept);
    while (auto retired = link->kills.dequeue()) factory.destroy(*retired);
    while (auto waiting = link->setups.dequeue()) factory.destroy(*waiting);
}

}  // namespace brellin
