#pragma once
// The records through which the pedal face, the MIDI map, undo and saved state
// see a pedal's controls. Each names a control, points at the live-parameter
// node that carries its value to the audio thread, and gives its range or its
// positions. They are built fresh whenever a pedal's list is read and own
// nothing but references to the pedal's nodes. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brellin {
class UIParamNode;
}

namespace fuzzmoor {

/// A closed range of control values.
struct PedalRange {
    double lower = 0.0;
    double upper = 1.0;

    friend bool operator==(const PedalRange&, const PedalRange&) = default;
};

/// A knob on the pedal face or in its advanced panel.
struct PedalKnob {
    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    PedalRange range;
};

/// A slider (the equaliser's bands, for one).
struct PedalSlider {
    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    PedalRange range;
};

/// The neutral form in which a pedal lists every continuous control: stored
/// MIDI bindings address a control by its position in that list.
struct PedalControl {
    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    PedalRange range;
};

/// A switch of two or more positions.
struct PedalSwitch {
    struct Option {
        std::string title;
        double value = 0.0;
    };

    struct Fields {
        std::string label;
        std::shared_ptr<brellin::UIParamNode> node;
        std::vector<Option> options;
        /// Belongs to tempo following: with the rig's tempo off it is moved to its first option.
        bool tempoDependent = false;
        /// A change takes effect only through a new graph.
        bool rebuildsOnChange = false;
    };

    /// Fewer than two options is a programming error that stops the program.
    explicit PedalSwitch(Fields fields);

    /// The value of the position after the one nearest `value` (the earlier of
    /// two equally near ones), wrapping from the last to the first; `value`
    /// itself when there are no options.
    double nextValue(double value) const;

    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    std::vector<Option> options;
    bool tempoDependent = false;
    bool rebuildsOnChange = false;
};

/// A stepped rotary selector of two or more stops.
struct PedalSelectorKnob {
    struct Stop {
        std::string title;
        double value = 0.0;
    };

    struct Fields {
        std::string label;
        std::shared_ptr<brellin::UIParamNode> node;
        std::vector<Stop> stops;
        bool rebuildsOnChange = false;
    };

    /// Fewer than two stops is a programming error that stops the program.
    explicit PedalSelectorKnob(Fields fields);

    std::string label;
    std::shared_ptr<brellin::UIParamNode> node;
    std::vector<Stop> stops;
    bool rebuildsOnChange = false;
};

/// A footswitch-style button: momentary (runs an action) or toggle (flips a node).
struct PedalButton {
    enum class Style { momentary, toggle };

    /// A momentary button without a node; `indicator` lights its lamp.
    static PedalButton momentary(std::string label, std::shared_ptr<brellin::UIParamNode> indicator = nullptr,
                                 std::function<std::string()> dynamicLabel = {},
                                 std::function<void()> action = {});
    /// A toggle bound to `node`, without action or indicator.
    static PedalButton toggle(std::string label, std::shared_ptr<brellin::UIParamNode> node,
                              std::function<std::string()> dynamicLabel = {});

    /// A toggle writes 1 to its node when the value is below 0.5 and 0
    /// otherwise; a momentary button runs its action, if it has one.
    void press() const;
    /// A toggle's node at 0.5 or above.
    bool isOn() const;
    /// The indicator at 0.5 or above.
    bool isLit() const;

    std::string label;
    Style style = Style::momentary;
    std::shared_ptr<brellin::UIParamNode> node;
    std::function<void()> action;
    std::shared_ptr<brellin::UIParamNode> indicator;
    std::function<std::string()> dynamicLabel;
};

}  // namespace fuzzmoor
