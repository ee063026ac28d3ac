#pragma once
// A value the control side changes at exact engine sample times. One producer
// thread at a time (a pedal's main thread, say) posts stamps, each a value and
// the sample time it takes effect at; the render applies each at that very
// sample, inside whichever segment holds it, so a transport step, a trigger
// edge or a voice's gate lands on the sample its producer named, not on the
// block after the producer happened to wake.
//
// Stamps apply in the order of their sample times, so a change posted for
// now still comes before one posted earlier for later. A stamp due before the
// segment being rendered (posted late, or for `immediately`) applies on that
// segment's first frame; stamps that fall on one sample apply in posting
// order, the last posted holding. A pulse holds its value for its one sample
// only, which makes a trigger edge on an exact sample however soon after the
// last one it comes.
//
//   auto run = std::make_shared<StampedSwitch>(StampedSwitch::Parameters{.initial = 0.0});
//   recorder->runNode()->setSource(run);
//   run->post(1.0, beatSample);                    // on, exactly at the beat
//   run->post(0.0, StampedSwitch::immediately);   // off from the next segment's first frame
//   run->withdrawPending();                        // what has not applied yet never will
//   run->withdraw(run->lastTicket());              // or one stamp alone
//   run->set(0.0);                                 // both at once, and never refused
//   restart->pulse(1.0, beatSample);               // 1 for that one sample, then as before
//
// A post is a few stores into a ring made with the switch: it allocates
// nothing, takes no lock, and is refused (false) while the ring is full, as it
// stays while nothing renders. The render writes where each stamp applied into
// the stamp's own cell, so the producer can ask (`outcome`) where its stamp
// really landed: at its sample, later when it came late, or not at all.
#include "BrellinSynth/Graph/AudioGenerator.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace brellin {

class StampedSwitch final : public AudioGenerator {
public:
    struct Parameters {
        /// The value before the first stamp applies.
        double initial = 0.0;
        /// Stamps that may wait at once; a power of two, at least 1.
        int capacity = 16;
    };

    /// A stamp's number: 1 for the first post the switch accepted, then 2, ...
    using Ticket = std::uint64_t;

    struct Outcome {
        enum class State {
            /// Posted, not yet reached by the render.
            pending,
            /// Applied from `sampleTime` on.
            applied,
            /// Withdrawn before the render reached it; it never applied.
            withdrawn,
            /// No such post, or one so old its cell has been reused.
            unknown,
        };
        State state = State::unknown;
        /// Where it applied; meaningful only for `applied`.
        std::int64_t sampleTime = 0;
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };

    /// A sample time before every segment: the stamp applies on the first
    /// frame of the next segment rendered.
    static constexpr std::int64_t immediately = std::numeric_limits<std::int64_t>::min();

    StampedSwitch();
    explicit StampedSwitch(Parameters parameters);
    ~StampedSwitch() override;

    // ---- Producer (one thread at a time) ------------------------------------

    /// Schedules `value` from engine sample time `sampleTime` on. False when
    /// `capacity` stamps already wait: nothing is posted.
    bool post(double value, std::int64_t sampleTime);
    /// `value` for the one sample at `sampleTime` (or the first it can reach),
    /// the value held before it from the next sample on. False when full.
    bool pulse(double value, std::int64_t sampleTime);
    /// Withdraws every stamp posted so far and holds `value` from the next
    /// segment's first frame; stamps posted after it apply as usual.
    void set(double value);
    /// Every stamp posted so far that the render has not applied yet is
    /// dropped when it gets there. A stamp the render is applying at this very
    /// moment may still apply; its outcome says which.
    void withdrawPending();
    /// Withdraws the one stamp `ticket`: true when it will never apply, false
    /// when it has applied already (or is unknown).
    bool withdraw(Ticket ticket);
    /// The ticket of the last post accepted; 0 before the first.
    Ticket lastTicket() const { return _posted; }
    /// Where the stamp `ticket` stands.
    Outcome outcome(Ticket ticket) const;
    /// Cells taken by stamps the render has not handed back yet.
    std::int64_t pendingCount() const;

    // ---- Any thread ------------------------------------------------------------

    /// The value the last compute ended on.
    double renderedValue() const { return _renderedValue.load(std::memory_order_relaxed); }

    // ---- Render ----------------------------------------------------------------

    /// The value, held between stamps, over the segment from
    /// graph.segmentSampleTime; a pull of 0 samples applies nothing.
    BlockResult computeSamples(const SynthGraph& graph, int count) override;

private:
    bool enqueue(double value, std::int64_t sampleTime, bool pulse);

    static constexpr std::int64_t notApplied = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t withdrawnMark = std::numeric_limits<std::int64_t>::min();

    struct Cell {
        double value = 0.0;
        std::int64_t sampleTime = 0;
        Ticket ticket = 0;
        bool pulse = false;
        // notApplied until the render applies or drops the stamp.
        std::atomic<std::int64_t> appliedAt{notApplied};
    };

    /// Render side: the cell among the waiting ones that applies next (the
    /// earliest, the first posted among equals) and its frame in the
    /// segment, or none before `count`; drops withdrawn stamps on the way.
    Cell* nextDue(std::uint64_t from, std::uint64_t to, std::int64_t start, int count, Ticket withdrawn,
                  int& frame);

    const std::unique_ptr<Cell[]> _cells;
    const std::uint64_t _mask;
    // Cells filled by the producer, and handed back by the render once every
    // earlier one is: each side writes only its own counter.
    alignas(64) std::atomic<std::uint64_t> _writeIndex{0};
    alignas(64) std::atomic<std::uint64_t> _readIndex{0};
    std::atomic<Ticket> _withdrawnThrough{0};
    // What set() asks for: the value, and how many sets there were.
    std::atomic<double> _setValue{0.0};
    std::atomic<std::uint64_t> _setCount{0};
    // Producer side.
    Ticket _posted = 0;
    std::uint64_t _sets = 0;
    // Render side: the value held, the last set taken, and the fill the
    // result buffer holds.
    double _value;
    std::uint64_t _setsTaken = 0;
    double _filledValue;
    int _filledCount = 0;
    std::atomic<double> _renderedValue;
};

}  // namespace brellin
