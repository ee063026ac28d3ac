#pragma once
// Where the scope draws, apart from any widget: one lane per captured bus,
// stacked top to bottom, the sample range -1...+1 spanning 88 % of a lane.
namespace brellin::ui {

struct ScopeGeometry {
    /// `height` of the view shared by `lanes` lanes (at least one).
    ScopeGeometry(double width, double height, int lanes);

    double width;
    double laneHeight;
    /// Pixels per unit of sample value: 0.44 of a lane.
    double amplitudeScale;

    double laneCentre(int lane) const { return (lane + 0.5) * laneHeight; }
    /// The line between `lane` and the one below it.
    double separatorY(int lane) const { return (lane + 1) * laneHeight; }
    /// Positive samples go up; nothing is clamped, so a sample past about
    /// 1.14 leaves its lane.
    double sampleY(int lane, double sample) const { return laneCentre(lane) - sample * amplitudeScale; }
    /// The first of `count` samples on the left edge, the last on the right.
    double sampleX(int index, int count) const { return count < 2 ? 0.0 : index * width / (count - 1); }
};

}  // namespace brellin::ui
