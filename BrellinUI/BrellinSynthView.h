#pragma once
// A control panel made from any synthesizer: one knob for each of its UI
// parameters, in the order the synthesizer registered them (members of base
// classes first, each class in declaration order), in a scrolling grid of
// columns that adapt to the width. A metadata entry under a parameter's name
// gives its knob's range and caption; without one the range is 0...1 and the
// caption the name. The parameters are found once, at construction.
#include "BrellinSynth/Engine/Parameters/BrellinAUParameterInfo.h"
#include "BrellinUI/ParameterRange.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QScrollArea;

namespace brellin {
class SynthesizerBase;
class UIParamNode;
}  // namespace brellin

namespace brellin::ui {

class ParameterKnob;

class BrellinSynthView final : public QWidget {
    Q_OBJECT

public:
    using Metadata = std::map<std::string, BrellinAUParameterInfo, std::less<>>;

    struct Entry {
        Entry(std::string propertyName, std::string displayName, std::shared_ptr<UIParamNode> node,
              ParameterRange range);
        /// The row's identity: the property's name.
        std::string id;
        /// The registered name: the member's, one leading underscore dropped.
        std::string propertyName;
        std::string displayName;
        std::shared_ptr<UIParamNode> node;
        ParameterRange range;
    };

    /// Throws std::invalid_argument when an entry of `metadata` that a UI
    /// parameter uses has a maximum below its minimum, or a bound that is no
    /// finite number.
    explicit BrellinSynthView(const SynthesizerBase& synth, const Metadata& metadata = {}, QWidget* parent = nullptr);
    ~BrellinSynthView() override;

    /// The synthesizer's UI parameters as the panel shows them, with the
    /// same checks as the constructor.
    static std::vector<Entry> discover(const SynthesizerBase& synth, const Metadata& metadata);

    const std::vector<Entry>& entries() const { return _entries; }
    /// One knob per entry, in the entries' order.
    const std::vector<ParameterKnob*>& knobs() const { return _knobs; }
    int columns() const { return _columns; }
    QScrollArea* scrollArea() const { return _scroll; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    std::vector<Entry> _entries;
    std::vector<ParameterKnob*> _knobs;
    QScrollArea* _scroll;
    QWidget* _grid;
    int _columns = 1;
};

}  // namespace brellin::ui
