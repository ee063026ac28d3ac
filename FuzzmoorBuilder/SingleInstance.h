#pragma once
// One window per user: the first start with a window listens on a local
// socket named after the user; a later start hands it the documents it was
// given (absolute paths, one a line, then an empty line), waits for its "ok"
// and exits without making an engine. A socket nobody answers within the wait
// is a stale one, left by a start that ended without removing it: it is
// removed, and the start that found it becomes the first. Main thread.
#include <QObject>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;

namespace fuzzmoor {

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// "org.fuzzmoor.builder-" and the user's id, then "-" and the display
    /// the start shows on (DISPLAY, else WAYLAND_DISPLAY) when it has one: one
    /// window per user on each display, so that starts on two displays (two
    /// sessions, or virtual displays side by side) never reach each other.
    static std::string defaultName();
    static std::string nameFor(unsigned userID, const std::string& display);
    static constexpr std::chrono::milliseconds answerWait{1000};

    /// Hands `documents` (made absolute) to the first start listening on
    /// `name`; true once it answered. Blocks at most about twice `wait`.
    static bool handOver(const std::string& name, const std::vector<std::filesystem::path>& documents,
                         std::chrono::milliseconds wait = answerWait);

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    /// Listens on `name` as the first start, a stale socket of that name
    /// removed first; `received` gets each later start's documents (maybe
    /// none). False when the socket could not be made.
    bool listen(const std::string& name, std::function<void(std::vector<std::filesystem::path>)> received);

private:
    std::unique_ptr<QLocalServer> _server;
    std::function<void(std::vector<std::filesystem::path>)> _received;
};

}  // namespace fuzzmoor
