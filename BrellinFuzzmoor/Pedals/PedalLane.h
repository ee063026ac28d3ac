#pragma once
// Where a board edit puts a pedal: the board's serial lane, or the A (left) or
// B (right) lane of the branching segment at a given index of the board.

namespace fuzzmoor {

class PedalLane {
public:
    enum class Kind { main, left, right };

    static constexpr PedalLane main() { return PedalLane(Kind::main, 0); }
    static constexpr PedalLane left(int region) { return PedalLane(Kind::left, region); }
    static constexpr PedalLane right(int region) { return PedalLane(Kind::right, region); }

    constexpr Kind kind() const { return _kind; }
    /// The segment index of a left or right lane; 0 for the main lane, which has none.
    constexpr int region() const { return _region; }

    // The main lane always holds region 0, so comparing both members compares
    // the region only where it means something.
    friend constexpr bool operator==(const PedalLane&, const PedalLane&) = default;

private:
    constexpr PedalLane(Kind kind, int region) : _kind(kind), _region(region) {}

    Kind _kind;
    int _region;
};

}  // namespace fuzzmoor
