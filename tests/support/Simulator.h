#pragma once
// One simulated receiver on a pseudo-terminal, started for a test and ended
// with it; its device is offered to the transfers through RVF_EXTRA_PORTS.
// Or behind a network adapter: on a free TCP port of the loopback, its port
// then tcp://127.0.0.1:PORT. The test program defines RVF_SIM_PATH.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace rvf::test {

class Simulator {
public:
    enum class Line { Terminal, Network };

    explicit Simulator(QStringList options, Line line = Line::Terminal) : line_(line)
    {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        const QStringList serveOn = line == Line::Terminal ? QStringList{QStringLiteral("--pty")}
                                                           : QStringList{QStringLiteral("--tcp"), QStringLiteral("0")};
        process_.start(QStringLiteral(RVF_SIM_PATH), serveOn + options);
        EXPECT_TRUE(process_.waitForStarted(10000));
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        pty_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        EXPECT_TRUE(pty_.startsWith(line == Line::Terminal ? "/dev/" : "tcp://127.0.0.1:"))
            << pty_.toStdString() << process_.readAllStandardError().toStdString();
        if (line == Line::Terminal)
            qputenv("RVF_EXTRA_PORTS", pty_.toLocal8Bit());
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        if (line_ == Line::Terminal)
            qunsetenv("RVF_EXTRA_PORTS");
    }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    // The port to give the transfers: the device, or the network address.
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

    const QString &port() const { return pty_; }

    // Ends the receiver at once, as one switched off (or an adapter that
    // loses power) does.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    Line line_;
    QProcess process_;
    QString pty_;
};

} // namespace rvf::test
