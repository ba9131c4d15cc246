#pragma once
// One running copy per user. The first copy listens on a local socket whose
// name comes from the user's settings file, so each user (and each test that
// points the settings elsewhere) has its own; a later copy finds it there,
// asks it to come to the front and ends.

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace rvf {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    static QString applicationAlreadyRunning() { return QStringLiteral("Application is already running."); }

    // The socket name for the settings file at `settingsPath`.
    static QString serverName(const QString &settingsPath);
    // The name for the user's own settings file.
    static QString userServerName();

    explicit SingleInstance(QString name, QObject *parent = nullptr);

    // True when this is the first copy (it now listens); false when another
    // copy answered and was asked to come to the front.
    bool claim();
    // This copy is ending: a new start no longer finds it.
    void release();

signals:
    // A later copy asked this one to come to the front.
    void raiseRequested();

private:
    QString name_;
    QLocalServer server_;
};

} // namespace rvf
