#pragma once
// Stands in until the engine views arrive; it keeps the Qt module and its moc
// step building from the first day.
#include <QObject>

namespace brellin::ui {

class UiPlaceholder : public QObject {
    Q_OBJECT
public:
    explicit UiPlaceholder(QObject* parent = nullptr) : QObject(parent) {}
signals:
    void touched();
};

}  // namespace brellin::ui
