#include "shell/app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 1500;
}

KrvInstanceGuard::KrvInstanceGuard(QObject* parent) : QObject(parent) {}
KrvInstanceGuard::~KrvInstanceGuard() = default;

QString KrvInstanceGuard::SocketPath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    // One copy per user and display: a copy started on another display must not hand its
    // files to a window the user cannot see.
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
    QString tag;
    for (QChar c : display)
        tag += c.isLetterOrNumber() ? c : QChar('_');
    return dir + QString("/korvelane-%1%2%3.sock")
                     .arg(::getuid())
                     .arg(tag.isEmpty() ? QString() : QString("-"))
                     .arg(tag);
}

KrvInstanceGuard::Other KrvInstanceGuard::Probe(const QString& path) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs)) return NoOther;
    socket.write("?");
    socket.flush();
    if (!socket.waitForReadyRead(kWaitMs)) return OtherReady;
    const QByteArray answer = socket.readAll();
    return answer.startsWith('M') ? OtherModal : OtherReady;
}

bool KrvInstanceGuard::Listen(const QString& path) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that crashed answers nobody; Probe found no one, so take it over.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) return false;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, s, [this, s] {
                s->readAll();
                const bool modal = isModal && isModal();
                s->write(modal ? "M" : "R");
                s->flush();
                if (raise) raise();
            });
        }
    });
    return true;
}
