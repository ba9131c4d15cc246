// rvfutil commands around the receiver image.

#include "Cli.h"
#include "CliCommon.h"
#include "FileReplace.h"
#include "ImageBuilder.h"
#include "ImageInspector.h"
#include "JsonRecords.h"
#include "PathRules.h"
#include "Project.h"
#include "Unattended.h"

#include <QDir>
#include <QJsonDocument>

namespace rvf::cli {

// openProjectFor opens the project as check does and runs the lambda on it. The lambda's int is
// the exit status for a project that opened.
int build(const QStringList &arguments)
{
    QCommandLineParser parser;
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Opens the project as check does; when every parameter has its data item, builds\n"
                           "the receiver image (.img) and its listing (.cmp) beside the project file and prints\n"
                           "the image path. Warning lines go to standard error. Exit status: 0 built, 1 the\n"
                           "check failed (no image), 2 not opened or not built."),
            projectArgument()))
        return *exit;
    return openProjectFor(parser.positionalArguments().at(0), [](Project &project, UnattendedPrompter &prompter,
                                                                 WarningLog &log) {
        // Warnings from opening are shown first, whether or not a build follows.
        writeErr(warningLines(log));
        // Status 1: a parameter without its data item means no image is attempted at all.
        if (!project.allParametersLinked())
            return int(ExitCheckFailed);
        const auto image = buildImage(project, prompter);
        // The log's warnings are cleared after the build, whether or not an image came.
        log.clearWarnings();
        if (!image) {
            failUsage(QStringLiteral("no image was built"));
            return int(ExitBadInput);
        }
        // Only the image path, in the local 8-bit encoding with a newline, goes to standard
        // output, so scripts can read it directly.
        writeOut(image->toLocal8Bit() + "\n");
        return int(ExitOk);
    });
}

namespace {

QJsonObject parameterToJson(const ImageParameter &p)
{
    // The numeric members are cast to qint64 so that each becomes a JSON number whatever its C++
    // type. The identifier keeps its raw bytes through bytesToJson.
    return QJsonObject{
        {"identifier", bytesToJson(p.identifier)},
        {"hasDigitsBefore", static_cast<qint64>(p.hasDigitsBefore)},
        {"mandatorySign", static_cast<qint64>(p.mandatorySign)},
        {"width", static_cast<qint64>(p.width)},
        {"radixOrDecimals", static_cast<qint64>(p.radixOrDecimals)},
        {"groupReference", static_cast<qint64>(p.groupReference)},
        {"groupLength", static_cast<qint64>(p.groupLength)},
        {"groupRepeat", static_cast<qint64>(p.groupRepeat)},
        {"conversion", static_cast<qint64>(p.conversion)},
        {"optional", p.optional},
        {"reservedFlag", p.reservedFlag},
        {"multiplier", p.multiplier},
    };
}

} // namespace

int inspect(const QStringList &arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption extract(QStringLiteral("extract"),
                                     QStringLiteral("Write the three packed files into DIR, named after the image "
                                                    "with the extensions .mdf, .rdf and .kel."),
                                     QStringLiteral("DIR"));
    parser.addOption(extract);
    if (auto exit = parseCommandLine(
            parser, arguments,
            QStringLiteral("Decodes a receiver image and prints {\"messages\":[...],\"packHeader\":{...}}. The\n"
                           "descriptor, the pack header's sizes and the zlib stream are all checked; a damaged\n"
                           "image is an error (exit status 2)."),
            {{QStringLiteral("IMAGE"), QStringLiteral("The receiver image (.img).")}}))
        return *exit;
    const QString path = parser.positionalArguments().at(0);
    QString why;
    // readInputFile gives no bytes and a reason when the file cannot be read; that is status 2
    // like a damaged image.
    const auto bytes = readInputFile(path, &why);
    if (!bytes) {
        failUsage(QStringLiteral("cannot read the image '%1': %2").arg(path, why));
        return ExitBadInput;
    }
    std::string error;
    // inspectImage rejects the image as a whole and fills `error`, so no partial listing is ever
    // printed.
    const auto image = inspectImage(*bytes, error);
    if (!image) {
        failUsage(QStringLiteral("'%1' is not a valid image: %2").arg(path, QString::fromStdString(error)));
        return ExitBadInput;
    }

    QJsonArray messages;
    for (const ImageMessage &m : image->messages) {
        QJsonArray parameters;
        for (const ImageParameter &p : m.parameters)
            parameters.append(parameterToJson(p));
        messages.append(QJsonObject{{"kind", static_cast<qint64>(m.kind)},
                                    {"sentenceHead", bytesToJson(m.sentenceHead)},
                                    {"shortTitle", bytesToJson(m.shortTitle)},
                                    {"parameters", parameters}});
    }
    const ImagePackHeader &h = image->packHeader;
    const QJsonObject header{{"unpackedSize", static_cast<qint64>(h.unpackedSize)},
                             {"packedSize", static_cast<qint64>(h.packedSize)},
                             {"messageFileSize", static_cast<qint64>(h.messageFileSize)},
                             {"dataFileSize", static_cast<qint64>(h.dataFileSize)},
                             {"titlesFileSize", static_cast<qint64>(h.titlesFileSize)}};

    // Extraction happens before anything is printed. A failure returns 2 with nothing on standard
    // output, though files already written stay.
    if (parser.isSet(extract)) {
        const QDir dir(parser.value(extract));
        // mkpath(".") creates DIR and any missing parents, and also succeeds when DIR already
        // exists.
        if (!dir.mkpath(QStringLiteral("."))) {
            failUsage(QStringLiteral("could not create the directory '%1'").arg(dir.path()));
            return ExitBadInput;
        }
        const QString base = fileTitle(path);
        // Each extension is paired with a pointer into the decoded image's files, so the contents
        // are written from where they lie; the loop stops at the first file that cannot be
        // replaced.
        const std::pair<const char *, const std::string *> outputs[] = {
            {".mdf", &image->files.messageFile}, {".rdf", &image->files.dataFile}, {".kel", &image->files.titlesFile}};
        for (const auto &[extension, content] : outputs) {
            const QString target = dir.filePath(base + QLatin1String(extension));
            if (const auto failure = replaceFile(target, *content)) {
                failUsage(QStringLiteral("could not write '%1': %2").arg(target, *failure));
                return ExitBadInput;
            }
        }
    }
    writeOut(QJsonDocument(QJsonObject{{"messages", messages}, {"packHeader", header}}).toJson(QJsonDocument::Indented));
    return ExitOk;
}

} // namespace rvf::cli
