#pragma once
// Where a process's group goes when the process plays: the head or tail of
// the group the play is given, or directly before or after another process's
// group (that process in the same event list, or both in none).
#include <memory>

namespace brellin {

class BrellinProcess;

class BrellinProcessTarget {
public:
    enum class Kind { head, tail, before, after };

    static BrellinProcessTarget head() { return BrellinProcessTarget(Kind::head, {}); }
    static BrellinProcessTarget tail() { return BrellinProcessTarget(Kind::tail, {}); }
    static BrellinProcessTarget before(std::shared_ptr<BrellinProcess> process) {
        return BrellinProcessTarget(Kind::before, std::move(process));
    }
    static BrellinProcessTarget after(std::shared_ptr<BrellinProcess> process) {
        return BrellinProcessTarget(Kind::after, std::move(process));
    }

    Kind kind() const { return _kind; }
    /// before, after: the neighbour.
    const std::shared_ptr<BrellinProcess>& process() const { return _process; }

private:
    BrellinProcessTarget(Kind kind, std::shared_ptr<BrellinProcess> process)
        : _kind(kind), _process(std::move(process)) {}

    Kind _kind;
    std::shared_ptr<BrellinProcess> _process;
};

}  // namespace brellin
