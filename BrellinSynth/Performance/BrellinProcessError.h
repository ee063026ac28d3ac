#pragma once
// The errors of processes and of the event lists that play them. The text is
// the case name, then any values with their labels in parentheses, e.g.
// processAlreadyOwned(processID: "pad", owner: "set 1").
#include <stdexcept>
#include <string>

namespace brellin {

class BrellinProcessError : public std::runtime_error {
public:
    enum class Kind {
        busAllocationFailed,
        processAlreadyOwned,
        invalidTolerance,
        unknownProcessFactory,
        releaseBeforeStart,
        crossEventListTarget,
        releaseIgnoredNoReleaseNode,
        buildFromFileNoInput,
    };

    /// `underlying` is the allocator's own text.
    static BrellinProcessError busAllocationFailed(int channelCount, std::string underlying);
    static BrellinProcessError processAlreadyOwned(std::string processID, std::string owner);
    static BrellinProcessError invalidTolerance(double value);
    static BrellinProcessError unknownProcessFactory(std::string baseID);
    static BrellinProcessError releaseBeforeStart(std::string baseID);
    static BrellinProcessError crossEventListTarget();
    static BrellinProcessError releaseIgnoredNoReleaseNode();
    static BrellinProcessError buildFromFileNoInput();

    Kind kind() const { return _kind; }
    /// busAllocationFailed
    int channelCount() const { return _channelCount; }
    const std::string& underlying() const { return _underlying; }
    /// processAlreadyOwned
    const std::string& processID() const { return _processID; }
    const std::string& owner() const { return _owner; }
    /// invalidTolerance
    double value() const { return _value; }
    /// unknownProcessFactory, releaseBeforeStart
    const std::string& baseID() const { return _baseID; }

private:
    BrellinProcessError(Kind kind, const std::string& text) : std::runtime_error(text), _kind(kind) {}

    Kind _kind;
    int _channelCount = 0;
    std::string _underlying;
    std::string _processID;
    std::string _owner;
    double _value = 0.0;
    std::string _baseID;
};

}  // namespace brellin
