// rvfutil commands that talk to the receiver.

#include "Cli.h"
#include "CliCommon.h"
#include "ImageBuilder.h"
#include "PortSettings.h"
#include "ProgramFiles.h"
#include "Project.h"
#include "TransferController.h"
#include "TransferTexts.h"
#include "Unattended.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>

namespace rvf::cli {

namespace {

std::optional<Prompter::PortChoice> portChoiceFrom(const QCommandLineParser &parser)
{
    if (!parser.isSet(QStringLiteral("port"))) {
        failUsage(QStringLiteral("--port P is needed; see --help"));
        return std::nullopt;
    }
    return Prompter::PortChoice{parser.value(QStringLiteral("port")), parser.value(QStringLiteral("baud"))};
}

} // namespace

int ports(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(parser, arguments,
                                     QStringLiteral("Lists the serial ports a transfer may use, one per line (the "
                                                    "system's ports and those in RVF_EXTRA_PORTS)."),
                                     {}))
        return *exit;
    for (const QString &port : PortSettings::listAvailablePorts())
        writeOut(port.toLocal8Bit() + "\n");
    return ExitOk;
}

int upload(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(portOption());
    parser.addOption(baudOption());
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Opens the project, checks it, builds its image and uploads it to the receiver on\n"
                           "--port. Shows the progress and the result as the desktop does. Exit status: 0 the\n"
                           "receiver stored the messages, 1 the check failed, 2 anything else."),
            projectArgument()))
        return *exit;
    const auto choice = portChoiceFrom(parser);
    if (!choice)
        return ExitBadInput;
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &prompter,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        if (!project.allParametersLinked())
            return int(ExitCheckFailed);
        const auto image = buildImage(project, prompter);
        if (!image)
            return int(ExitBadInput);
        prompter.portChoice = choice;
        StatusLine status;
        TransferController transfers(project, prompter, status, nullptr, transferFilesDir());
        int result = -1;
        QEventLoop loop;
        QObject::connect(&transfers, &TransferController::uploadFinished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
        if (!transfers.startUpload(*image))
            return int(ExitBadInput);
        loop.exec();
        status.finish();
        return result == 0 ? int(ExitOk) : int(ExitBadInput);
    });
}

int download(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(portOption());
    parser.addOption(baudOption());
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("The project file to write; the .mdf, .rdf and .kel files go beside it."),
                                 QStringLiteral("FILE.prj"));
    parser.addOption(out);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Reads the image stored in the receiver on --port back into a new project: the\n"
                           "message definition, receiver data and titles files and a project file naming\n"
                           "them. Exit status: 0 written, 2 anything else."),
            {}))
        return *exit;
    const auto choice = portChoiceFrom(parser);
    if (!choice)
        return ExitBadInput;
    if (!parser.isSet(out)) {
        failUsage(QStringLiteral("--out FILE.prj is needed; see --help"));
        return ExitBadInput;
    }

    // A new user's first download names a folder that does not exist yet.
    if (!makeDirectory(QFileInfo(parser.value(out)).path()))
        return ExitBadInput;

    UnattendedPrompter prompter;
    prompter.portChoice = choice;
    prompter.saveTitle = transferTexts::saveDownloadTitle();
    prompter.savePath = parser.value(out);
    NoEditor editor;
    NoClipboard clipboard;
    StatusLine status;
    WarningLog log;
    Project project(prompter, editor, clipboard, status, log);
    TransferController transfers(project, prompter, status, nullptr, transferFilesDir());
    QObject::connect(&transfers, &TransferController::blockProgress, &transfers, [&](int done, int total) {
        status.setStatusText(QStringLiteral("Downloading RVF data... %1%").arg(done * 100 / std::max(total, 1)));
    });
    QEventLoop loop;
    QObject::connect(&transfers, &TransferController::downloadFinished, &loop, &QEventLoop::quit);
    transfers.downloadCommand();
    loop.exec();
    status.finish();
    return transfers.lastDownloadStored() ? int(ExitOk) : int(ExitBadInput);
}

} // namespace rvf::cli
