#include "shell/app/single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <memory>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 1500;
// A request: "?", then each document as "\n" and its path in UTF-8, then a NUL.
constexpr qsizetype kMaxRequest = 1 << 20;
} // namespace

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

KrvInstanceGuard::Other KrvInstanceGuard::Probe(const QString& path, const QStringList& documents) {
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kWaitMs)) return NoOther;
    QByteArray request("?");
    for (const QString& d : documents)
        request += '\n' + d.toUtf8();
    request += '\0';
    socket.write(request);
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
            auto request = std::make_shared<QByteArray>();
            connect(s, &QLocalSocket::readyRead, s, [this, s, request] {
                *request += s->readAll();
                if (request->size() > kMaxRequest) {
                    s->abort();
                    return;
                }
                if (!request->endsWith('\0')) return; // more to come
                const bool modal = isModal && isModal();
                s->write(modal ? "M" : "R");
                s->flush();
                QStringList documents;
                const QList<QByteArray> parts = request->chopped(1).split('\n');
                for (qsizetype i = 1; i < parts.size(); ++i)
                    if (!parts[i].isEmpty()) documents << QString::fromUtf8(parts[i]);
                request->clear();
                if (raise) raise();
                // Opened from the loop, not inside the socket's signal; a copy that shows a
                // modal window leaves them to the new copy the user may choose to run.
                if (!modal && open && !documents.isEmpty())
                    QTimer::singleShot(0, this, [this, documents] { open(documents); });
            });
        }
    });
    return true;
}
