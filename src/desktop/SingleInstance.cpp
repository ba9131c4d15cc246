/*
 * Keeps one running copy per socket name. claim() first tries to connect to a server already
 * listening under the name. If one answers, it sends that copy a raise line and returns false;
 * otherwise it starts listening itself. The server's connection handler turns any received "raise"
 * into raiseRequested().
 */
#include "SingleInstance.h"

#include "UserSettings.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace rvf {

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
}

QString SingleInstance::serverName(const QString &settingsPath)
{
    // Hashing the UTF-8 path and keeping 16 hex characters gives a name of fixed length with no
    // path separators. Equal paths give equal names.
    const QByteArray hash = QCryptographicHash::hash(settingsPath.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("rvf-utility-") + QString::fromLatin1(hash.left(16));
}

QString SingleInstance::userServerName() { return serverName(userSettings()->fileName()); }

SingleInstance::SingleInstance(QString name, QObject *parent) : QObject(parent), name_(std::move(name))
{
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Each readyRead looks only at the bytes read at that moment. The newline is
                // trimmed off before the check.
                if (socket->readAll().contains(kRaise.trimmed()))
                    emit raiseRequested();
            });
        }
    });
}

bool SingleInstance::claim()
{
    QLocalSocket probe;
    probe.connectToServer(name_);
    // Waits at most one second for an answer.
    if (probe.waitForConnected(1000)) {
        probe.write(kRaise);
        probe.waitForBytesWritten(1000);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answered: a socket file left by a copy that crashed is stale.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // If listening fails, the old name is removed and listening is tried once more.
    if (!server_.listen(name_)) {
        QLocalServer::removeServer(name_);
        server_.listen(name_);
    }
    return true;
}

void SingleInstance::release() { server_.close(); }

} // namespace rvf
