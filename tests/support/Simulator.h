#pragma once
// One simulated receiver on a pseudo-terminal, started for a test and ended
// with it; its device is offered to the transfers through RVF_EXTRA_PORTS.
// The test program defines RVF_SIM_PATH.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace rvf::test {

class Simulator {
public:
    explicit Simulator(QStringList options)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral(RVF_SIM_PATH), QStringList{QStringLiteral("--pty")} + options);
        EXPECT_TRUE(process_.waitForStarted(10000));
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        pty_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        EXPECT_TRUE(pty_.startsWith("/dev/")) << pty_.toStdString() << process_.readAllStandardError().toStdString();
        qputenv("RVF_EXTRA_PORTS", pty_.toLocal8Bit());
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        qunsetenv("RVF_EXTRA_PORTS");
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    const QString &pty() const { return pty_; }
    // Ends it as SIGTERM does; the last line it printed.
    QString stop()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        const QList<QByteArray> lines = process_.readAllStandardOutput().trimmed().split('\n');
        return QString::fromLocal8Bit(lines.last());
    }

private:
    QProcess process_;
    QString pty_;
};

} // namespace rvf::test
