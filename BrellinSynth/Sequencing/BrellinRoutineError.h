#pragma once
// How a routine's body learns that it is to end: its next wait throws this.
// The body lets it through; the routine's thread takes it as the normal end
// of a stopped body and reports nothing.
#include <cstddef>
#include <exception>
#include <functional>

namespace brellin {

class BrellinRoutineError : public std::exception {
public:
    enum class Kind { stopped };

    static BrellinRoutineError stopped() { return BrellinRoutineError(Kind::stopped); }

    Kind kind() const { return _kind; }
    const char* what() const noexcept override { return "stopped"; }

    friend bool operator==(const BrellinRoutineError& a, const BrellinRoutineError& b) { return a._kind == b._kind; }

private:
    explicit BrellinRoutineError(Kind kind) : _kind(kind) {}

    Kind _kind;
};

}  // namespace brellin

template <>
struct std::hash<brellin::BrellinRoutineError> {
    std::size_t operator()(const brellin::BrellinRoutineError& error) const noexcept {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
