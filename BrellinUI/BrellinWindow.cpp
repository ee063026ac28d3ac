#include "BrellinUI/BrellinWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <utility>

namespace brellin::ui {

/// Watches the window for the user's close. Belongs to the wrapper; the
/// window never refers to it once detached, so a close the wrapper makes
/// (after detaching) or one after the wrapper is gone reaches no one.
class BrellinWindow::CloseWatch final : public QObject {
public:
    CloseWatch(BrellinWindow& owner, QWidget* window) : _owner(&owner), _window(window) {
        _window->installEventFilter(this);
    }
    ~CloseWatch() override { detach(); }

    QWidget* window() const { return _window.data(); }

    /// The window stops reporting to this watch; returns it.
    QWidget* detach() {
        QWidget* window = _window.data();
        if (window != nullptr) window->removeEventFilter(this);
        _window = nullptr;
        return window;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _window && event->type() == QEvent::Close) {
            // The user's close: the owner forgets the window, which is deleted
            // on a later turn of the loop, never inside its own close.
            QWidget* window = detach();
            window->deleteLater();
            if (BrellinWindow* owner = std::exchange(_owner, nullptr)) owner->_watch.release()->deleteLater();
        }
        return false;
    }

private:
    BrellinWindow* _owner;
    QPointer<QWidget> _window;
};

BrellinWindow::BrellinWindow(std::string title, int width, int height)
    : _title(std::move(title)), _width(width), _height(height) {}

BrellinWindow::~BrellinWindow() {
    if (!_watch) return;
    // Hand the open window over to Qt: it stays on screen and is deleted when
    // the user closes it.
    if (QWidget* window = _watch->detach()) window->setAttribute(Qt::WA_DeleteOnClose);
    _watch.reset();
}

void BrellinWindow::open(const std::function<QWidget*()>& content) {
    // The old window stops reporting first; it goes once the new one is up,
    // so the application never sees a moment without a window and quits.
    QWidget* previous = _watch ? _watch->detach() : nullptr;
    _watch.reset();

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setWindowTitle(QString::fromStdString(_title));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (QWidget* view = content()) layout->addWidget(view);

    QRect area(0, 0, _width, _height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) area.moveCenter(screen->availableGeometry().center());
    // The geometry of a window's content area, whatever frame the desktop adds.
    window->setGeometry(area);
    _watch = std::make_unique<CloseWatch>(*this, window);
    window->show();
    window->raise();
    window->activateWindow();

    if (previous != nullptr) dispose(previous);
}

void BrellinWindow::close() {
    if (!_watch) return;
    QWidget* window = _watch->detach();
    _watch.reset();
    if (window != nullptr) dispose(window);
}

QWidget* BrellinWindow::window() const { return _watch ? _watch->window() : nullptr; }

void BrellinWindow::dispose(QWidget* window) {
    window->close();
    window->deleteLater();
}

}  // namespace brellin::ui
