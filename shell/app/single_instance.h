#pragma once
// One copy per user: the first copy listens on a local socket that only its user can reach
// (inside the user's runtime folder, with owner-only permissions); a later copy connects and
// learns whether the first one is showing a modal window, handing over the documents it was
// started with.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

class KrvInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum Other { NoOther, OtherReady, OtherModal };
    explicit KrvInstanceGuard(QObject* parent = nullptr);
    ~KrvInstanceGuard() override;
    // The socket's full path for this user.
    static QString SocketPath();
    // Asks a running copy; it raises its window when asked and, unless it shows a modal window,
    // opens the documents (absolute paths).
    static Other Probe(const QString& path = SocketPath(), const QStringList& documents = {});
    // Starts answering later copies; false when the socket cannot be made.
    bool Listen(const QString& path = SocketPath());
    // Whether this copy shows a modal window; raising its window.
    std::function<bool()> isModal;
    std::function<void()> raise;
    // Opening the documents a later copy handed over.
    std::function<void(const QStringList&)> open;

private:
    QLocalServer* server_ = nullptr;
};
