#pragma once
// A message centre's full log: a header with the number of messages and a
// Clear button, one filter chip per tier (its count over all messages, a
// click shows or hides the tier), and the messages of the shown tiers,
// oldest at the top, in a scrolling list. Each row has the local time, a
// capsule in the tier's colour, the source when there is one, and the text,
// wrapped and selectable. When the newest shown message changes the list
// glides to it over 0.12 s; nothing scrolls when it first appears.
//
// The list follows the centre's changes as they happen, on the main thread,
// and never polls. A change adds rows for new messages and drops the rows of
// messages the centre let go, so a full centre costs one row's layout per
// post, not the whole list's.
#include "BrellinUI/Foundation/ViewSubscriptions.h"
#include "Platform/Uuid.h"

#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStackedWidget;

namespace brellin {
class BrellinMessageCenter;
struct BrellinMessage;
enum class BrellinMessageTier;
}  // namespace brellin

namespace brellin::ui {

class BrellinWindow;

class BrellinMessageView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int followMilliseconds = 120;

    explicit BrellinMessageView(BrellinMessageCenter& center, QWidget* parent = nullptr);
    /// On the process's shared centre.
    explicit BrellinMessageView(QWidget* parent = nullptr);
    ~BrellinMessageView() override;

    /// A new log of `center` (every tier shown) in a window of its own, which
    /// the caller keeps.
    static std::unique_ptr<BrellinWindow> presentInWindow(BrellinMessageCenter& center, std::string title, int width,
                                                          int height);
    static std::unique_ptr<BrellinWindow> presentInWindow(std::string title, int width, int height);

    /// One row as shown.
    struct RowText {
        QString time;
        /// Empty when the row shows no source line.
        QString source;
        QString text;
        BrellinMessageTier tier;
    };
    int rowCount() const;
    RowText row(int index) const;
    /// Row `index`'s rectangle in the list's content (0 at the list's top).
    QRect rowRect(int index) const;
    /// The text shown in place of the list, or empty while the list shows.
    QString placeholderText() const;
    QString countText() const;

    bool isTierShown(BrellinMessageTier tier) const;
    QAbstractButton* chip(BrellinMessageTier tier) const;
    /// The count a tier's chip shows.
    int chipCount(BrellinMessageTier tier) const;
    QPushButton* clearButton() const { return _clear; }

    QScrollArea* scrollArea() const;
    QScrollBar* scrollBar() const;
    /// The glide to the newest message; stopped when none runs.
    QPropertyAnimation* followAnimation() const { return _follow; }
    /// The part of a message's text the user has selected; empty for none.
    QString selectedText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Chip;
    class List;
    class ListArea;

    void refresh(const std::vector<BrellinMessage>& messages);
    void toggle(BrellinMessageTier tier);
    void follow();

    BrellinMessageCenter& _center;
    std::array<bool, 3> _shown{true, true, true};
    QLabel* _count;
    QPushButton* _clear;
    std::array<Chip*, 3> _chips{};
    QStackedWidget* _area;
    QLabel* _placeholder;
    ListArea* _scroll;
    List* _list;
    QPropertyAnimation* _follow;
    /// The newest shown message, as last seen; followed when it changes.
    std::optional<platform::Uuid> _last;
    bool _appeared = false;
    ViewSubscriptions _subscriptions;
};

}  // namespace brellin::ui
