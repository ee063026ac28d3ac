#pragma once
// The closed range of values a control spans. Nothing checks lower <= upper:
// every rule that uses a range says what an empty or reversed one does.

namespace brellin::ui {

struct ParameterRange {
    double lower = 0.0;
    double upper = 1.0;
};

}  // namespace brellin::ui
