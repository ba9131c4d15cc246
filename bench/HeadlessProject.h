#pragma once
// A project in a benchmark, without windows, and the simulated receiver it
// talks to.

#include "HeadlessLinks.h"
#include "Project.h"
#include "Prompter.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace rvf::bench {

// The user: every question is answered Cancel (its text goes to standard
// error), the file chooser gives `savePath` and the port dialog `port`.
class UnattendedPrompter : public Prompter {
public:
    Button ask(const QString &text, ButtonSet) override
    {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        return Button::Cancel;
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return savePath; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
    std::optional<PortChoice> choosePort(const QStringList &, const QString &, const QStringList &,
                                         const QString &) override
    {
        return port;
    }
    QString savePath;
    std::optional<PortChoice> port;
};

struct HeadlessProject {
    UnattendedPrompter prompter;
    NoEditor editor;
    NoClipboard clipboard;
    NoFrame frame;
    WarningLog log;
    Project project{prompter, editor, clipboard, frame, log};
};

// Starts `simulator` on a pseudo-terminal with `options` and returns the
// terminal's device, or none (and the line on standard error).
inline std::optional<QString> startReceiver(QProcess &receiver, const QString &simulator, const QStringList &options)
{
    receiver.start(simulator, QStringList{QStringLiteral("--pty")} + options);
    if (!receiver.waitForStarted(5000) || !receiver.waitForReadyRead(5000)) {
        std::fprintf(stderr, "%s did not start\n", simulator.toLocal8Bit().constData());
        return std::nullopt;
    }
    return QString::fromLocal8Bit(receiver.readLine()).trimmed();
}

} // namespace rvf::bench
