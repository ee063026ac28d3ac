#pragma once
// What pedal faces stand on inside a board component: a plain widget that
// paints, behind every face it made (at any depth of its layouts), the
// face's drop shadow, which the face leaves to its placer. The faces are
// made once, with the shelf; a parent that wants other faces makes a new
// shelf.
#include "BrellinFuzzmoorUI/ViewContext.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace fuzzmoor::ui {

class PedalView;

class FaceShelf final : public QWidget {
    Q_OBJECT

public:
    explicit FaceShelf(QWidget* parent = nullptr);
    ~FaceShelf() override;

    /// A face of `pedal`, a child of `holder` (this shelf or a widget inside it).
    PedalView* makeFace(const std::shared_ptr<Pedal>& pedal, const ViewContext& context, QWidget* holder);
    const std::vector<PedalView*>& faces() const { return _faces; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<PedalView*> _faces;
};

}  // namespace fuzzmoor::ui
