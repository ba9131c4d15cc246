// rvfutil commands that talk to the receiver.

#include "Cli.h"
#include "CliCommon.h"
#include "ImageBuilder.h"
#include "ImageComparison.h"
#include "JsonRecords.h"
#include "PortSettings.h"
#include "ProgramFiles.h"
#include "Project.h"
#include "TransferController.h"
#include "TcpLink.h"
#include "TransferTexts.h"
#include "Unattended.h"
#include "VerifySession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace rvf::cli {

namespace {

// Returns nullopt when portFrom finds no usable port. The baud text is taken as given and is
// checked later by UnattendedPrompter::choosePort against the rates the dialog offers.
std::optional<Prompter::PortChoice> portChoiceFrom(const QCommandLineParser &parser)
{
    const auto port = portFrom(parser);
    if (!port)
        return std::nullopt;
    return Prompter::PortChoice{*port, parser.value(QStringLiteral("baud"))};
}

// The progress of reading the receiver's image, as the status line shows it.
void showReadProgress(TransferController &transfers, StatusLine &status)
{
    // The connection's context is the controller, so it ends when the controller is destroyed;
    // both callers declare status before the controller, so status outlives it. The percentage
    // uses integer division (3 of 8 blocks gives 37), and max(total, 1) keeps a zero total from
    // dividing by zero.
    QObject::connect(&transfers, &TransferController::blockProgress, &transfers, [&status](int done, int total) {
        status.setStatusText(QStringLiteral("Downloading RVF data... %1%").arg(done * 100 / std::max(total, 1)));
    });
}

QJsonArray differencesToJson(const std::vector<OptionDifference> &differences)
{
    QJsonArray array;
    // One record per option that differs, with the receiver's value beside the project's.
    for (const OptionDifference &d : differences)
        array.append(QJsonObject{{"option", bytesToJson(d.option)},
                                 {"receiver", bytesToJson(d.receiver)},
                                 {"project", bytesToJson(d.project)}});
    return array;
}

QJsonObject comparisonToJson(const ImageComparison &comparison)
{
    QJsonArray messages;
    for (const MessageComparison &message : comparison.messages) {
        QJsonObject record{{"title", bytesToJson(message.title)}, {"state", bytesToJson(stateText(message.state))}};
        // Element details are written only for messages whose state is Differs; every other
        // message carries just its title and state.
        if (message.state == MessageComparison::State::Differs) {
            QJsonArray elements;
            for (const ElementComparison &element : message.elements) {
                QJsonObject e{{"identifier", bytesToJson(element.identifier)},
                              {"state", bytesToJson(stateText(element.state))}};
                // Element numbers are written only when positive and are left out otherwise.
                if (element.receiverElement > 0)
                    e["receiverElement"] = element.receiverElement;
                if (element.projectElement > 0)
                    e["projectElement"] = element.projectElement;
                // Option differences are listed only for elements that differ themselves.
                if (element.state == ElementComparison::State::Differs)
                    e["differences"] = differencesToJson(element.differences);
                elements.append(e);
            }
            record["differences"] = differencesToJson(message.differences);
            record["elements"] = elements;
        }
        messages.append(record);
    }
    return QJsonObject{{"same", comparison.same()}, {"messages", messages}};
}

} // namespace

// Takes no options or arguments of its own. Each port name is written on its own line in the local
// 8-bit encoding.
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
    // A missing or bad port ends the command with ExitBadInput before the project is opened.
    const auto choice = portChoiceFrom(parser);
    if (!choice)
        return ExitBadInput;
    // Inside openProjectFor the steps run in order: warnings from opening, the link check (exit
    // 1), the image build, then the transfer. A failure at any step after the link check gives
    // ExitBadInput.
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &prompter,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        if (!project.allParametersLinked())
            return int(ExitCheckFailed);
        const auto image = buildImage(project, prompter);
        if (!image)
            return int(ExitBadInput);
        // The port choice is handed to the prompter here, after the image is built, so the port
        // dialog shown during the transfer takes it.
        prompter.portChoice = choice;
        StatusLine status;
        TransferController transfers(project, prompter, status, nullptr, transferFilesDir());
        // Stays -1 unless uploadFinished delivers a code; only code 0 counts as success.
        int result = -1;
        QEventLoop loop;
        // The finish signal is connected before the upload starts so that it cannot be missed.
        QObject::connect(&transfers, &TransferController::uploadFinished, &loop, [&](int code) {
            result = code;
            loop.quit();
        });
        // When the upload cannot start, no finish signal will come, so the command returns here
        // instead of waiting in the loop forever.
        if (!transfers.startUpload(*image))
            return int(ExitBadInput);
        loop.exec();
        // Ends a status line left open on a terminal, so later output starts on a new line.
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
    // --out is checked after the port, so a bad port is reported first.
    if (!parser.isSet(out)) {
        failUsage(QStringLiteral("--out FILE.prj is needed; see --help"));
        return ExitBadInput;
    }

    // A new user's first download names a folder that does not exist yet.
    if (!makeDirectory(QFileInfo(parser.value(out)).path()))
        return ExitBadInput;

    // The prompter gets the command-line port for the port dialog, and gives the --out path to the
    // save chooser titled with the download's save title; every other chooser is cancelled.
    UnattendedPrompter prompter;
    prompter.portChoice = choice;
    prompter.saveTitle = transferTexts::saveDownloadTitle();
    prompter.savePath = parser.value(out);
    NoEditor editor;
    NoClipboard clipboard;
    StatusLine status;
    WarningLog log;
    // A project with no editor behind it receives the downloaded image.
    Project project(prompter, editor, clipboard, status, log);
    TransferController transfers(project, prompter, status, nullptr, transferFilesDir());
    showReadProgress(transfers, status);
    QEventLoop loop;
    // The signal only ends the wait. Success is decided afterwards from lastDownloadStored, not
    // from the signal.
    QObject::connect(&transfers, &TransferController::downloadFinished, &loop, &QEventLoop::quit);
    transfers.downloadCommand();
    loop.exec();
    status.finish();
    return transfers.lastDownloadStored() ? int(ExitOk) : int(ExitBadInput);
}

// Exit codes: 0 when the receiver's image matches the project's, 1 when they differ, and 2 for
// unlinked parameters, a session that cannot start, or an image that was not read.
int verify(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(portOption());
    parser.addOption(baudOption());
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the comparison as one JSON object instead of lines."));
    parser.addOption(json);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Reads the image stored in the receiver on --port into memory (as download does,\n"
                           "writing no file) and compares it message by message with the image the project\n"
                           "would give it: one line per message, \"TITLE: same\", \"TITLE: differs: ...\"\n"
                           "(what differs, the receiver's value before \"->\" and the project's after it),\n"
                           "\"TITLE: only on the receiver\" or \"TITLE: only in the project\". Exit status: 0\n"
                           "all the same, 1 they differ, 2 anything else (the project has parameters without\n"
                           "data, the image could not be read)."),
            projectArgument()))
        return *exit;
    const auto choice = portChoiceFrom(parser);
    if (!choice)
        return ExitBadInput;
    return openProjectFor(parser.positionalArguments().at(0), [&](Project &project, UnattendedPrompter &prompter,
                                                                  WarningLog &log) {
        writeErr(warningLines(log));
        // Unlinked parameters give exit 2 here rather than 1, because there is no project image to
        // compare and 1 is kept for a real difference.
        if (!project.allParametersLinked()) {
            failUsage(QStringLiteral("the project has parameters without data and so no image to compare (see "
                                     "'rvfutil check')"));
            return int(ExitBadInput);
        }
        prompter.portChoice = choice;
        StatusLine status;
        TransferController transfers(project, prompter, status, nullptr, transferFilesDir());
        showReadProgress(transfers, status);
        // The session reads through this same controller, so the progress connection made just
        // above reports its blocks.
        VerifySession session(project, transfers);
        QEventLoop loop;
        QObject::connect(&session, &VerifySession::finished, &loop, &QEventLoop::quit);
        // A session that cannot start never emits finished, so the command returns before entering
        // the loop.
        if (!session.start())
            return int(ExitBadInput);
        loop.exec();
        status.finish();
        const auto &comparison = session.result();
        // No result after the loop means the receiver's image was not read and compared.
        if (!comparison)
            return int(ExitBadInput);
        if (parser.isSet(json)) {
            // JSON output is one compact object on a single line. Otherwise comparisonLine writes
            // one line per message, in the comparison's order.
            writeOut(QJsonDocument(comparisonToJson(*comparison)).toJson(QJsonDocument::Compact) + "\n");
        } else {
            for (const MessageComparison &message : comparison->messages)
                writeOut(comparisonLine(message) + "\n");
        }
        return comparison->same() ? int(ExitOk) : int(ExitCheckFailed);
    });
}

} // namespace rvf::cli
