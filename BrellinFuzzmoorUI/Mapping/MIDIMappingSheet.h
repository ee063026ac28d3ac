#pragma once
// The sheet where the player sees and makes the rig's bindings: the
// connected MIDI devices, one row per switch action (its footswitch and its
// key, each learnt, cancelled or cleared) and one row per continuous target
// (its expression pedal, learnt, inverted or cleared). The sheet asks the
// MIDI controller for every change and redraws from it: the rows are made
// again when the rig's boards change, their statuses and buttons refreshed
// when the map, the learn target or the devices change. However it closes
// ("Done", Escape, the window's close button) it ends learn first, so learn
// never outlives it unseen.
#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace brellin::ui {
class ViewSubscriptions;
}

namespace fuzzmoor {
class Fuzzmoor;
class MIDIController;
}  // namespace fuzzmoor

namespace fuzzmoor::ui {

class MappingSwitchRow;
class MappingCCRow;

class MIDIMappingSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 460;
    static constexpr int minimumHeight = 520;

    MIDIMappingSheet(std::shared_ptr<MIDIController> controller, std::shared_ptr<Fuzzmoor> fuzzmoor,
                     QWidget* parent = nullptr);
    ~MIDIMappingSheet() override;

    const std::vector<MappingSwitchRow*>& switchRows() const { return _switchRows; }
    const std::vector<MappingCCRow*>& ccRows() const { return _ccRows; }
    /// The row labelled `label`; null without one.
    MappingSwitchRow* switchRow(const QString& label) const;
    MappingCCRow* ccRow(const QString& label) const;
    /// The Devices section's lines, as shown.
    QStringList deviceLines() const;
    /// The hint shown over the expression rows of a rig without boards.
    QLabel* expressionHint() const { return _hint; }
    QPushButton* doneButton() const { return _done; }
    QScrollArea* scrollArea() const { return _scroll; }
    MIDIController& controller() const { return *_controller; }

    void done(int result) override;

private:
    void rebuildRows();
    void refreshRows();
    void refreshDevices();

    std::shared_ptr<MIDIController> _controller;
    std::shared_ptr<Fuzzmoor> _fuzzmoor;
    QScrollArea* _scroll;
    QWidget* _devices;
    QWidget* _switches;
    QWidget* _expressions;
    QLabel* _hint;
    QPushButton* _done;
    std::vector<MappingSwitchRow*> _switchRows;
    std::vector<MappingCCRow*> _ccRows;
    std::unique_ptr<brellin::ui::ViewSubscriptions> _subscriptions;
};

}  // namespace fuzzmoor::ui
