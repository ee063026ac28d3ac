#pragma once
// One row of the mapping sheet: its label over its status line, then its
// buttons. A switch row learns and clears a footswitch and a key; an
// expression row learns, inverts and clears a control change. The row asks
// the controller; the sheet refreshes it when the controller's state moves.
#include "BrellinFuzzmoorUI/Mapping/MappingSheetRows.h"

#include <QWidget>

class QPushButton;

namespace fuzzmoor {
class MIDIController;
}

namespace fuzzmoor::ui {

/// A row's label over its status line, drawn as one widget: a large rig's
/// sheet holds hundreds of rows.
class MappingRowTexts final : public QWidget {
    Q_OBJECT

public:
    MappingRowTexts(QString label, QWidget* parent);

    const QString& label() const { return _label; }
    const QString& status() const { return _status; }
    const QColor& statusColor() const;
    /// Orange while listening, the secondary colour otherwise.
    void setStatus(const QString& status, bool listening);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    QString _status;
    bool _listening = false;
};

class MappingSwitchRow final : public QWidget {
    Q_OBJECT

public:
    MappingSwitchRow(MIDIController& controller, SwitchRowModel model, QWidget* parent = nullptr);

    const SwitchRowModel& model() const { return _model; }
    QString label() const { return _texts->label(); }
    QString status() const { return _texts->status(); }
    bool listening() const { return _listening; }
    /// The status line's colour: orange while the row listens.
    const QColor& statusColor() const { return _texts->statusColor(); }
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
    MappingRowTexts* _texts;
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
    QString label() const { return _texts->label(); }
    QString status() const { return _texts->status(); }
    bool listening() const { return _listening; }
    /// The status line's colour: orange while the row listens.
    const QColor& statusColor() const { return _texts->statusColor(); }
    /// "Invert" and "Clear": null until the row first has a binding, hidden while it has none.
    QPushButton* invertButton() const { return _invert; }
    QPushButton* clearButton() const { return _clear; }
    QPushButton* learnButton() const { return _learn; }

    void refresh();

private:
    MIDIController& _controller;
    CCRowModel _model;
    bool _listening = false;
    MappingRowTexts* _texts;
    QPushButton* _invert = nullptr;
    QPushButton* _clear = nullptr;
    QPushButton* _learn;
};

}  // namespace fuzzmoor::ui
