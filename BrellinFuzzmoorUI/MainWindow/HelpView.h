#pragma once
// The built-in manual as a page: the title "Fuzzmoor Help" with a "Done"
// button, and the twelve topics of `helpTopics()` in a scrolling list, each a
// symbol and title, its subtitle and a row per bullet, the dot on the first
// line of the text. It never shrinks below 520 x 620; a smaller host scrolls
// it. It reads nothing of the rig; "Done" calls the dismiss function of
// whoever shows it (the main window's sheet or the help window).
#include <QWidget>

#include <functional>

class QPushButton;
class QScrollArea;

namespace fuzzmoor::ui {

class HelpView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 620;

    explicit HelpView(std::function<void()> dismiss, QWidget* parent = nullptr);

    QPushButton* doneButton() const { return _done; }
    QScrollArea* scrollArea() const { return _scroll; }

private:
    std::function<void()> _dismiss;
    QPushButton* _done;
    QScrollArea* _scroll;
};

}  // namespace fuzzmoor::ui
