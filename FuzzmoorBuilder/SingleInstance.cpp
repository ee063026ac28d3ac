/*
 * Carries document paths from a later start to the first one over a local socket. The sender
 * writes one path a line and an empty line, then blocks for the answer; the listener gathers bytes
 * until that empty line, answers, and passes the paths to its handler. Both sides must use the
 * same name, and handOver is to be tried before listen, because listen may remove the socket that
 * holds the name.
 */
#include "FuzzmoorBuilder/SingleInstance.h"

#include "BrellinFuzzmoor/AppIdentity.h"

#include <QByteArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

#include <cstdlib>

#include <utility>

namespace fuzzmoor {

namespace {

constexpr QByteArrayView answer = "ok\n";
/// What one start may send: the paths of a few documents, never a flood.
constexpr qsizetype maximumMessageBytes = 1 << 20;

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

std::string SingleInstance::nameFor(unsigned userID, const std::string& display) {
    std::string name = std::string(applicationIdentifierPrefix) + "-" + std::to_string(userID);
    if (!display.empty()) name += "-" + display;
    return name;
}

std::string SingleInstance::defaultName() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty DISPLAY counts as unset and lets WAYLAND_DISPLAY decide; with neither, the name
    // ends at the user's id.
    const std::string display = x11 != nullptr && *x11 != '\0' ? x11 : wayland != nullptr ? wayland : "";
    return nameFor(::getuid(), display);
}

bool SingleInstance::handOver(const std::string& name, const std::vector<std::filesystem::path>& documents,
                              std::chrono::milliseconds wait) {
    QLocalSocket socket;
    socket.connectToServer(text(name));
    const int milliseconds = static_cast<int>(wait.count());
    if (!socket.waitForConnected(milliseconds)) return false;
    QByteArray message;
    for (const std::filesystem::path& document : documents) {
        std::error_code error;
        // Made absolute here because the listening process may have another working folder. If
        // that fails, the path goes out as it was given.
        const std::filesystem::path absolute = std::filesystem::absolute(document, error);
        message += QByteArray::fromStdString((error ? document : absolute).string()) + '\n';
    }
    // With no documents the message is this one line break, which the listener recognises by its
    // first byte; with documents it makes the closing pair of line breaks.
    message += '\n';
    socket.write(message);
    if (!socket.waitForBytesWritten(milliseconds)) return false;
    QByteArray reply;
    while (reply.size() < answer.size() && socket.waitForReadyRead(milliseconds)) reply += socket.readAll();
    return reply.startsWith(answer);
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listen(const std::string& name, std::function<void(std::vector<std::filesystem::path>)> received) {
    _received = std::move(received);
    _server = std::make_unique<QLocalServer>();
    // Only this user may hand documents over.
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(text(name))) {
        // The name is cleared and tried once more after a first failure; a second failure is
        // final.
        QLocalServer::removeServer(text(name));
        if (!_server->listen(text(name))) return false;
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Shared with the handler below, so that a message arriving in several pieces is put
            // together for each connection on its own.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Over 1048576 bytes the connection is dropped without an answer, so the sender's
                // handOver returns false.
                if (buffer->size() > maximumMessageBytes) {
                    socket->abort();
                    return;
                }
                // The message ends with an empty line.
                if (!buffer->startsWith('\n') && !buffer->contains("\n\n")) return;
                std::vector<std::filesystem::path> documents;
                for (const QByteArray& line : buffer->split('\n'))
                    if (!line.isEmpty()) documents.emplace_back(line.toStdString());
                // Emptied so that bytes arriving later do not deliver the same documents twice.
                buffer->clear();
                socket->write(answer.data(), answer.size());
                socket->flush();
                socket->disconnectFromServer();
                // Called after the answer is flushed, so the time spent opening documents does not
                // use up the sender's wait.
                if (_received) _received(std::move(documents));
            });
        }
    });
    return true;
}

}  // namespace fuzzmoor
