#pragma once
// One row of the mapping sheet: its label over its status line, then its
// buttons. A switch row learns and clears a footswitch and a key; an
// expression row learns, inverts and clears a control change. The row asks
// the controller; the sheet refreshes it when the controller's state moves.
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace fuzzmoor {
class MIDIController;
}

namespace fuzzmoor::ui {

class MappingSwitchRow final : public QWidget {
    Q_OBJECT

public:
    MappingSwitchRow(MIDIController& controller, SwitchRowModel model, QWidget* parent = nullptr);

    const SwitchRowModel& model() const { return _model; }
    QString label() const;
    QString status() const;
    bool listening() const { return _listening; }
    QLabel* statusLabel() const { return _status; }
    /// The clear buttons: null until the row first has a binding, hidden while it has none.
    QPushButton* clearPCButton() const { return _clearPC; }
    QPushButton* pcButton() const { return _pc; }
    QPushButton* clearKeyButton() const { return _clearKey; }
    QPushButton* keyButton() const { return _key; }

    /// Reads the bindings and the learn target again.
    void refresh();

private:
    MIDIController& _controller;
    SwitchRowModel _model;
    bool _listening = false;
    QLabel* _label;
    QLabel* _status;
    QPushButton* _clearPC = nullptr;
    QPushButton* _pc;
    QPushButton* _clearKey = nullptr;
    QPushButton* _key;
};

class MappingCCRow final : public QWidget {
    Q_OBJECT

public:
    MappingCCRow(MIDIController& controller, CCRowModel model, QWidget* parent = nullptr);

    const CCRowModel& model() const { return _model; }
    QString label() const;
    QString status() const;
    bool listening() const { return _listening; }
    QLabel* statusLabel() const { return _status; }
    /// "Invert" and "Clear": null until the row first has a binding, hidden while it has none.
    QPushButton* invertButton() const { return _invert; }
    QPushButton* clearButton() const { return _clear; }
    QPushButton* learnButton() const { return _learn; }

    void refresh();

private:
    MIDIController& _controller;
    CCRowModel _model;
    bool _listening = false;
    QLabel* _label;
    QLabel* _status;
    QPushButton* _invert = nullptr;
    QPushButton* _clear = nullptr;
    QPushButton* _learn;
};

}  // namespace fuzzmoor::ui
