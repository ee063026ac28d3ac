#pragma once
// One Butterworth low-pass or high-pass of order 1 to 8, run as a cascade of
// second-order sections after one first-order section when the order is odd.
// Every Butterworth filter owns one engine per stage (held by shared_ptr) and
// calls it once per render segment; the engine is not a generator itself.
//
//   auto lp = std::make_shared<ButterworthSectionEngine>(ButterworthSectionEngine::Parameters{
//       .order = 8, .designers = butterworthLowPassDesigners, .threadName = butterworthThreadNames::lowPass});
//   lp->processBlock(in, inLength, out, count, 1000.0, 48000.0);       // a constant cut-off
//   lp->processModulated(in, inLength, out, count, 300.0, 3000.0, 48000.0);  // a moving one
//
// Two paths:
// - A constant cut-off is designed only when it or the rate changes. The new
//   design travels (a BiquadCoeffPacket) to the engine's setup thread, which
//   makes a BiquadCascadeSetup of it and hands it back; the render takes at
//   most one finished setup per block and from then on runs the second-order
//   sections through it. Until the first arrives (and for good at order 1) the
//   sections run one by one with the cached design. The cascade starts from
//   the memory the scalar sections had, so the hand-over makes no step.
// - A moving cut-off designs the block's first and last sample and moves all
//   five coefficients of each section linearly in between, sample by sample.
//   It never touches the cached design, the setups or the queues.
//
// The render never allocates, locks, waits or frees here. Setups are made and
// destroyed only on the setup thread (and by the destructor, which must not
// run on the render thread) through the engine's ButterworthSetupFactory. The
// render wakes the thread through a WakeSignal after it has sent a design or
// taken a setup; the thread otherwise sleeps (after work it looks again on a
// timer that backs off from 1 ms and stops past 128 ms). A retired cascade waits in the kill queue; when that is full,
// the new setup stays in its queue and the current one runs on until a later
// block finds room. When the render has not yet taken the setups already
// waiting (two at most), the thread keeps the newest one it made and delivers
// it as soon as there is room, destroying any older one it kept: the render
// always ends up with the latest design.
//
// Input samples at or past `inputLength` read as 0 on every path. After each
// block, stored outputs below 1e-30 in magnitude are stored as 0.
#include "BrellinSynth/Generators/Filters/BiquadRecords.h"
#include "BrellinSynth/Generators/Filters/ButterworthDesigners.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace brellin {

class BiquadCascadeSetup;

/// One design on its way to the setup thread: five coefficients per section
/// (nb0, nb1, nb2, na1, na2), section i at d[5i] ... d[5i + 4], zeros after
/// the last. A plain value.
struct BiquadCoeffPacket {
    std::array<double, 20> d{};
    int numSections = 0;

    /// Up to four sections, in order.
    static BiquadCoeffPacket of(std::span<const BiquadCoeffs> sections);
};

/// Makes and destroys the cascades of an engine, on its setup thread. Tests
/// put their own in to count, hold back or refuse creations.
class ButterworthSetupFactory {
public:
    virtual ~ButterworthSetupFactory() = default;
    /// A cascade of the packet's sections; null when none can be made.
    virtual BiquadCascadeSetup* create(const BiquadCoeffPacket& packet) = 0;
    virtual void destroy(BiquadCascadeSetup* setup) noexcept = 0;

    /// BiquadCascadeSetup::create and destroy, shared by every engine.
    static const std::shared_ptr<ButterworthSetupFactory>& standard();
};

/// A setup thread's name as the engine keeps it, and the short form the system
/// shows (15 characters at most).
struct ButterworthThreadName {
    const char* full = "";
    const char* system = "";
};

namespace butterworthThreadNames {
inline constexpr ButterworthThreadName lowPass{"BrellinButterworthLP.setup", "brellin.bw.lp"};
inline constexpr ButterworthThreadName highPass{"BrellinButterworthHP.setup", "brellin.bw.hp"};
inline constexpr ButterworthThreadName bandPassHighPass{"BrellinButterworthBP-HP.setup", "brellin.bw.bphp"};
inline constexpr ButterworthThreadName bandPassLowPass{"BrellinButterworthBP-LP.setup", "brellin.bw.bplp"};
inline constexpr ButterworthThreadName bandRejectLowPass{"BrellinButterworthBR-LP.setup", "brellin.bw.brlp"};
inline constexpr ButterworthThreadName bandRejectHighPass{"BrellinButterworthBR-HP.setup", "brellin.bw.brhp"};
}  // namespace butterworthThreadNames

class ButterworthSectionEngine {
public:
    static constexpr int maxOrder = 8;
    static constexpr int maxSections = maxOrder / 2;
    /// The longest block a call filters.
    static constexpr int blockCapacity = 512;

    /// Capacities of the three queues (powers of two); tests shrink them to
    /// reach a full queue.
    struct QueueCapacities {
        int coefficients = 4;
        int responses = 2;
        int kills = 32;
    };

    struct Parameters {
        /// Below 2 gives 1, above 8 gives 8.
        int order = 2;
        ButterworthDesigners designers = butterworthLowPassDesigners;
        ButterworthThreadName threadName = butterworthThreadNames::lowPass;
        /// Null: the standard factory.
        std::shared_ptr<ButterworthSetupFactory> setupFactory = nullptr;
        QueueCapacities queues = {};
    };

    /// The order clamped as the engine runs it.
    static int clampedOrder(int order) { return order < 2 ? 1 : order > maxOrder ? maxOrder : order; }
    /// Q_k = -1 / (2 cos((2k + n - 1) pi / (2n))) for k = 1 ... n/2: the
    /// second-order sections in cascade order, highest Q first.
    static std::vector<double> qTable(int order);

    /// Starts the setup thread for order 2 and above.
    explicit ButterworthSectionEngine(const Parameters& parameters);
    /// Stops the setup thread and destroys every setup left. Never on the render thread.
    ~ButterworthSectionEngine();
    ButterworthSectionEngine(const ButterworthSectionEngine&) = delete;
    ButterworthSectionEngine& operator=(const ButterworthSectionEngine&) = delete;

    int order() const { return _order; }
    const std::vector<double>& butterworthQs() const { return _qs; }
    const std::string& threadName() const { return _threadName; }
    bool hasSetupThread() const { return _thread.joinable(); }

    // ---- Render thread ----------------------------------------------------------

    /// `count` (at most 512) samples at a cut-off constant over the block.
    void processBlock(const double* input, int inputLength, double* output, int count, double freq,
                      double sampleRate) noexcept;
    /// `count` samples with the cut-off moving from `freqStart` at the first
    /// sample to `freqEnd` at the last.
    void processModulated(const double* input, int inputLength, double* output, int count, double freqStart,
                          double freqEnd, double sampleRate) noexcept;
    /// The sections one by one with the cached design.
    void processCached(const double* input, int inputLength, double* output, int count) noexcept;
    /// Designs the cache for `freq` at `sampleRate`.
    void updateCoefficients(double freq, double sampleRate) noexcept;

    /// Whether the render runs a cascade now. Render-side state: read it
    /// between pulls.
    bool hasCascadeSetup() const { return _setup != nullptr; }
    /// The cascade the render runs now (null on the scalar path).
    const BiquadCascadeSetup* cascadeSetup() const { return _setup; }

    // ---- Any thread: what waits in the queues -----------------------------------

    /// Designs sent and not yet taken by the setup thread.
    int pendingDesigns() const;
    /// Designs ever sent.
    std::int64_t sentDesigns() const;
    /// Finished setups the render has not taken yet.
    int waitingSetups() const;
    /// Retired setups the setup thread has not destroyed yet.
    int retiredSetups() const;

private:
    struct Link;
    /// The setup thread's whole life; it holds the link, never the engine.
    static void runSetupThread(const std::shared_ptr<Link>& link);

    /// Moves the cascade's memory back into the scalar sections when the
    /// cascade ran last (the scalar paths read only their own).
    void takeStateFromCascade() noexcept;
    /// The memory of the scalar sections into the cascade's state array.
    void giveStateToCascade() noexcept;
    /// The scalar sections in cascade order over the block: `firstOrder(in,
    /// held, out)` and then `section(k, in, held, out)` for each second-order
    /// section, each writing where the ping-pong puts it so the last ends in
    /// the output.
    template <class FirstOrder, class Section>
    void runScalarSections(const double* input, int inputLength, double* output, int count, FirstOrder firstOrder,
                           Section section) noexcept;
    /// Takes the next finished setup when the retired one has room to go.
    bool takeWaitingSetup() noexcept;
    void flushStates() noexcept;

    int _order;
    int _sections;
    bool _hasFirstOrder;
    std::vector<double> _qs;
    std::vector<BiquadState> _stages;
    FirstOrderState _firstOrderState;
    std::unique_ptr<double[]> _scratch;
    std::vector<BiquadCoeffs> _cachedCoeffs;
    FirstOrderCoeffs _cachedFirstOrder;
    double _prevFreq = -1.0;
    double _prevSampleRate = -1.0;
    ButterworthDesigners _designers;
    std::string _threadName;

    BiquadCascadeSetup* _setup = nullptr;
    std::vector<double> _cascadeState;
    /// Whether the filter's memory lives in `_cascadeState` (the cascade ran
    /// last) rather than in the scalar sections.
    bool _stateInCascade = false;

    std::shared_ptr<Link> _link;
    std::thread _thread;
};

}  // namespace brellin
