// rvfutil as scripts use it: run the real program, read its output.

#include "SampleValues.h"
#include "SentenceScanner.h"
#include "TestSupport.h"
#include "support/DemoLayouts.h"
#include "support/DemoProject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rvf;

namespace {

// Result of one run of the program. exitCode stays -1 unless the process exited normally, so a
// crash or a kill never matches the 0, 1 or 2 that the tests expect.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the built rvfutil at RVFUTIL_PATH with the given arguments and feeds input to its
// standard input. It waits up to a minute, then collects both output streams. A timeout is
// recorded as a failed expectation rather than an abort, so the caller still gets whatever was
// printed, with exitCode -1 if the process had to be stopped.
CliRun rvfutil(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral(RVFUTIL_PATH), arguments);
    process.write(input);
    // Closing the write channel gives the child end of file on standard input. Without it, a
    // command that reads its capture from standard input would wait until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    CliRun run;
    // QProcess::exitCode is only meaningful after a normal exit, hence the check on exitStatus
    // first.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString data(const char *name) { return QString::fromStdString(test::dataPath(name)); }
// Demo files live in the "demo" subdirectory of the examples directory. For example,
// demo("demo.prj") names examples/demo/demo.prj.
QString demo(const char *name) { return QString::fromStdString(test::examplePath(std::string("demo/") + name)); }

// One JSON object a line, as decode prints them.
std::vector<QJsonObject> jsonLines(const QByteArray &out)
{
    // Splitting on '\n' leaves an empty piece after the final newline, and empty pieces are
    // skipped, so a trailing newline or a blank line adds no object. A line that does not parse
    // still pushes the empty object that QJsonDocument gives on error, so the indices of later
    // lines stay aligned with the output.
    std::vector<QJsonObject> lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        lines.push_back(document.object());
    }
    return lines;
}

// For commands that print a single JSON object. The whole of standard output must parse, and a
// failure shows the output that did not.
QJsonObject json(const CliRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return document.object();
}

} // namespace

// The data file holds two fields and one block without an identifier. The block is not a field but
// a warning that quotes it and names the file.
TEST(Rvfutil, DumpRdf)
{
    const QString path = data("items_lf.rdf");
    const CliRun run = rvfutil({"dump-rdf", path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonArray fields = result["fields"].toArray();
    ASSERT_EQ(fields.size(), 2);
    const QJsonObject nsat = fields[0].toObject();
    EXPECT_EQ(nsat["identifier"].toString(), "NSAT");
    EXPECT_EQ(nsat["isCounter"].toInt(), 1);
    EXPECT_EQ(nsat["maxIndex"].toInt(), 12);
    // Absent texts come out as JSON null, not as empty strings.
    EXPECT_TRUE(nsat["description"].isNull());
    EXPECT_TRUE(nsat["range"].isNull());
    const QJsonObject lat = fields[1].toObject();
    EXPECT_EQ(lat["type"].toInt(), 13);
    // A description spanning lines keeps its CR LF line ends as stored.
    EXPECT_EQ(lat["description"].toString(), "First line\r\nsecond line\r\n");
    EXPECT_EQ(result["warnings"].toArray(),
              QJsonArray{"Bad data format : Data:\nNo identifier here\nType:\nT_REAL\n Data File: " + path});
}

TEST(Rvfutil, DumpMdfKeepsEveryByte)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("latin.mdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The description mixes Latin-1 bytes (0xB0 and 0xE4) with a control byte 0x01. The dump must
    // map each byte to the Latin-1 character of the same code, with nothing dropped or replaced.
    file.write("Command:\r\nABC\r\nDescription:\r\nGrad \xB0 und \xE4\x01\r\nSetting parameters:\r\nP*0.5(+3AC_TIME2)\r\n");
    file.close();

    const CliRun run = rvfutil({"dump-mdf", path});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonObject message = result["messages"].toArray()[0].toObject();
    EXPECT_EQ(message["title"].toString(), "ABC");
    EXPECT_EQ(message["typeFlags"].toInt(), 9);
    EXPECT_EQ(message["description"].toString(), QString::fromLatin1("Grad \xB0 und \xE4\x01"));
    EXPECT_TRUE(message["ack"].isNull());
    const QJsonObject item = message["items"].toArray()[0].toObject();
    // P*0.5(+3AC_TIME2) read back: 0.5 is the multiplier, the "+" sets mandatorySign, 3 is
    // digitsBefore and AC_TIME2 is kept as conversionText.
    EXPECT_EQ(item["multiplier"].toDouble(), 0.5);
    EXPECT_EQ(item["mandatorySign"].toInt(), 1);
    EXPECT_EQ(item["digitsBefore"].toInt(), 3);
    EXPECT_EQ(item["conversion"].toInt(), 26);
    EXPECT_EQ(item["formatIndex"].toInt(), 2);
    EXPECT_EQ(item["conversionText"].toString(), "AC_TIME2");
    EXPECT_TRUE(result["warnings"].toArray().isEmpty());
}

TEST(Rvfutil, WriteMdfReproducesTheDemoAndReportsWarnings)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out.mdf");
    // Writing the demo back must print nothing and reproduce its bytes exactly.
    CliRun run = rvfutil({"write-mdf", demo("demo.mdf"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::readBytes(out.toStdString()), test::readBytes(demo("demo.mdf").toStdString()));

    // Multipliers that six significant digits cannot carry are written as
    // they stand too.
    std::string miles = test::readBytes(demo("demo.mdf").toStdString());
    // Only the first occurrence of each pattern is replaced, and each must be in the demo, since
    // the assertion names the pattern it did not find. The edited text is then both the input and
    // the expected output of the second write.
    for (const auto &[from, to] : {std::pair{"SOG*1.852(", "SOG*1.609344("}, {"ALT*3.28084(", "ALT*1.0000001("}}) {
        const std::size_t at = miles.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        miles.replace(at, std::strlen(from), to);
    }
    const QString milesIn = dir.filePath("miles.mdf");
    QFile milesFile(milesIn);
    ASSERT_TRUE(milesFile.open(QIODevice::WriteOnly));
    milesFile.write(miles.data(), static_cast<qint64>(miles.size()));
    milesFile.close();
    run = rvfutil({"write-mdf", milesIn, out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(test::readBytes(out.toStdString()), miles);

    // This data file carries a message block that draws a warning. The warning is printed on
    // standard output, yet the write still succeeds with status 0.
    const QString in = data("messages_crlf.mdf");
    run = rvfutil({"write-mdf", in, out});
    ASSERT_EQ(run.exitCode, 0);
    // The path in the warning is compared in the local 8-bit encoding, the form in which the
    // program prints it.
    EXPECT_EQ(run.out, "Bad command format : Command:\nType:\noutput,binary,kelvorn\n MDF File: " + in.toLocal8Bit() + "\n");

    // A target under directories that do not exist is an error of status 2, reported on standard
    // error.
    run = rvfutil({"write-mdf", in, dir.filePath("no/such/dir/out.mdf")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("rvfutil: could not write")) << run.err.toStdString();
}

TEST(Rvfutil, PrintMdfNamesParametersFromTheDataFile)
{
    // Without --data the same command is a usage error (see the usage cases). With it, parameters
    // are named by the data file's identifiers.
    const CliRun run = rvfutil({"print-mdf", demo("demo.mdf"), "--data", demo("demo.rdf")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Command:\r\n$")) << run.out.left(40).toStdString();
    EXPECT_TRUE(run.out.contains(", id=NSAT ,12"));
    // The listing ends with a form feed between two CR LF pairs, and nothing goes to standard
    // error.
    EXPECT_TRUE(run.out.endsWith("\r\n\f\r\n"));
    EXPECT_EQ(run.err, "");
}

TEST(Rvfutil, UsageAndUnreadableInput)
{
    // Expected status per argument list: 0 for each help request, 2 for a usage error or an input
    // that cannot be read.
    struct Case {
        QStringList arguments;
        int exitCode;
    };
    // print-mdf lacks --data, write-mdf has an unknown option, verify lacks --port, and the verify
    // port 99999 lies above the TCP range of 0 to 65535.
    const std::vector<Case> cases = {
        {{}, 2},
        {{"--help"}, 0},
        {{"no-such-command"}, 2},
        {{"dump-mdf"}, 2},
        {{"dump-mdf", "a", "b"}, 2},
        {{"dump-mdf", "--help"}, 0},
        {{"dump-mdf", "/nonexistent/x.mdf"}, 2},
        {{"dump-rdf", "/nonexistent/x.rdf"}, 2},
        {{"print-mdf", demo("demo.mdf")}, 2},
        {{"print-mdf", demo("demo.mdf"), "--data", "/nonexistent.rdf"}, 2},
        {{"write-mdf", "--bogus", "a", "b"}, 2},
        {{"sample"}, 2},
        {{"decode"}, 2},
        {{"decode", "--help"}, 0},
        {{"verify", demo("demo.prj")}, 2},
        {{"verify", demo("demo.prj"), "--port", "tcp://host:99999"}, 2},
        {{"verify", "--help"}, 0},
    };
    for (const Case &c : cases) {
        const CliRun run = rvfutil(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        // Each failure that had arguments must be a single line on standard error. The empty
        // argument list is checked only for its status.
        if (c.exitCode == 2 && !c.arguments.isEmpty()) {
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
    }
}

// Scripts ask which rvfutil they have; the answer is the project's version.
TEST(Rvfutil, VersionAndHelpOnStandardOutput)
{
    // Both spellings print "rvfutil ", the build-time RVF_VERSION and a newline on standard
    // output, and nothing on standard error.
    for (const char *option : {"--version", "-v"}) {
        const CliRun run = rvfutil({option});
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.out, QByteArray("rvfutil " RVF_VERSION "\n")) << option;
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    }
    // Help goes to standard output, and it lists --version among the options.
    const CliRun help = rvfutil({"--help"});
    EXPECT_TRUE(help.out.startsWith("Usage: rvfutil COMMAND")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--version"));
}

TEST(Rvfutil, CheckAndPrintAProject)
{
    // A good project prints nothing on standard output. The memory figure goes to standard error,
    // and the pattern admits 1,000 to 99,999 bytes with a thousands comma, for example "Receiver
    // memory: 12,345 of 65,536 bytes".
    CliRun run = rvfutil({"check", demo("demo.prj")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(QRegularExpression("^Receiver memory: [1-9][0-9]?,[0-9]{3} of 65,536 bytes\n$").match(run.err).hasMatch())
        << run.err.toStdString();

    run = rvfutil({"print", demo("demo.prj")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Each message is printed under a three-line banner: a rule, the message title and a rule,
    // followed by its Command block with CR LF line ends.
    EXPECT_TRUE(run.out.startsWith("/--------------------------------------------------------------\n/    $FIX message\n"
                                   "/--------------------------------------------------------------\n\nCommand:\r\n$FIX\r\n"))
        << run.out.left(200).toStdString();
    // The text has no form feeds. It has 13 banners, each counted where " message" is followed by
    // the next rule, one for each message of the demo.
    EXPECT_EQ(run.out.count("\f"), 0);
    EXPECT_EQ(run.out.count(" message\n/---"), 13);

    // A parameter without data item: the check fails, the project still opens.
    QTemporaryDir dir;
    // The project, data and key files are copied as they are, and the message file is replaced by
    // a single message whose second parameter, NOPE, is not in the data file.
    for (const char *name : {"demo.prj", "demo.rdf", "demo.kel"})
        ASSERT_TRUE(QFile::copy(demo(name), dir.filePath(name)));
    QFile mdf(dir.filePath("demo.mdf"));
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly));
    mdf.write("Command:\r\nABC\r\nSetting parameters:\r\nLAT,NOPE\r\n");
    mdf.close();
    run = rvfutil({"check", dir.filePath("demo.prj")});
    // The failed check gives status 1, not 2: the project opened. The missing parameter is listed
    // on standard output, while the notice and the memory figure of the one-message project go to
    // standard error.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Parameter is absent in data file : NOPE\n");
    EXPECT_EQ(run.err, "message: Some parameters have no data ID, see \"Warning window\" for detatils.\n"
                       "Receiver memory: 140 of 65,536 bytes\n");

    // Messages that miss the receiver's memory: the check fails with the figure.
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly));
    // Fourteen messages of one hundred LAT parameters each are written. Opening with WriteOnly
    // truncates the earlier content.
    for (int m = 0; m < 14; ++m) {
        mdf.write("Command:\r\nM" + QByteArray::number(m) + "\r\nSetting parameters:\r\n");
        for (int p = 0; p < 100; ++p)
            mdf.write(p ? ",LAT" : "LAT");
        mdf.write("\r\n\r\n");
    }
    mdf.close();
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 1);
    // Only the end of the line is checked, since the figure before it depends on the layout sizes.
    EXPECT_TRUE(run.err.endsWith(" of 65,536 bytes - the messages do not fit into the receiver\n"))
        << run.err.toStdString();

    // No data file: the question is answered Cancel and the project does not open.
    QFile::remove(dir.filePath("demo.rdf"));
    // With the data file gone, opening the project fails with status 2. The opening error is on
    // standard output; the question, and then a line of rvfutil's own, are on standard error.
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "File opening error : " + dir.filePath("demo.rdf").toLocal8Bit() + "\n");
    EXPECT_TRUE(run.err.startsWith("message: Can't find data file " + dir.filePath("demo.rdf").toLocal8Bit() +
                                   ".\n Attach new file?\nrvfutil: "))
        << run.err.toStdString();
}

TEST(Rvfutil, ShowMessagesAsTheEditorFormShowsThem)
{
    // A message can be picked by its title or by a title with a field, as in "GPUSR,US1".
    // "--available tree" also asks for the list of items still available, grouped.
    CliRun run = rvfutil({"show", demo("demo.prj"), "--message", "SVS", "--message", "GPUSR,US1", "--available",
                          "tree"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonArray messages = result["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);

    const QJsonObject svs = messages[0].toObject();
    EXPECT_EQ(svs["title"].toString(), "SVS");
    EXPECT_EQ(svs["headerKind"].toString(), "Kelvorn");
    // The text after << is only the failure message of the expectation.
    EXPECT_EQ(svs["headerText"].toString(), "") << "stored without a header, sent without one";
    EXPECT_EQ(svs["queryCommand"].toString(), "$PKELQ,SVS");
    EXPECT_TRUE(svs["formatLine"].toString().startsWith("$SVS,")) << svs["formatLine"].toString().toStdString();
    // The counter heads its group; it shows no options, its members do.
    QJsonObject header;
    // The last parameter that carries children is taken as the group's header, which is the
    // counter.
    for (const QJsonValue parameter : svs["parameters"].toArray())
        if (parameter.toObject().contains("children"))
            header = parameter.toObject();
    // The counter's label carries its maximum index, the same 12 that dump-rdf reports for NSAT.
    EXPECT_EQ(header["label"].toString(), "Number of satellites in view (max: 12)");
    EXPECT_EQ(header["options"].toObject()["enabled"].toArray(), QJsonArray());
    const QJsonObject member = header["children"].toArray()[0].toObject();
    EXPECT_TRUE(member["label"].toString().endsWith(". Satellite number"));
    const QJsonObject options = member["options"].toObject();
    EXPECT_EQ(options["convertTo"].toString(), "Integer");
    EXPECT_EQ(options["format"].toString(), "Decimal");
    EXPECT_EQ(options["formats"].toArray().size(), 4);
    // The member lists the options it can change, while the counter's list above is empty.
    EXPECT_EQ(options["enabled"].toArray(),
              (QJsonArray{"convertTo", "format", "digitsBefore", "mandatorySign", "multiplier"}));

    // The sample is compared as fixed text, so any change in sample values, formatting or checksum
    // shows here.
    EXPECT_EQ(svs["sample"].toString(), "$SVS,123519,7,2,7,7,123,7,Y,8,8,124,8,Y,17-0,A*20");

    const QJsonObject usr = messages[1].toObject();
    EXPECT_EQ(usr["headerKind"].toString(), "other");
    // A message picked as "GPUSR,US1" reports its header kind as "other", and US1 as the field
    // that names it.
    EXPECT_EQ(usr["titleField"].toString(), "US1");
    EXPECT_EQ(usr["setCommand"].toString(), "$PUSRS,US1");

    // Tree mode: folders first, named by the group texts.
    const QJsonArray available = result["available"].toArray();
    // The first available entry is a folder holding children.
    ASSERT_FALSE(available.isEmpty());
    EXPECT_TRUE(available[0].toObject().contains("children"));
    EXPECT_EQ(result["warnings"].toArray(), QJsonArray());

    // An unknown title ends with status 2 and a single error line.
    run = rvfutil({"show", demo("demo.prj"), "--message", "NOPE"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "rvfutil: the project has no message titled 'NOPE'\n");
    // Asking only for the available list, with no --message, is refused with status 2.
    run = rvfutil({"show", demo("demo.prj"), "--available", "flat"});
    EXPECT_EQ(run.exitCode, 2);
}

TEST(Rvfutil, PrintIntoAPdfPaginatesAsThePrintCommand)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("demo.pdf");
    // With --pdf the command prints a JSON object giving the page count and the number of lines
    // per page, and writes the PDF to the given path.
    CliRun run = rvfutil({"print", demo("demo.prj"), "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const int pages = result["pages"].toInt();
    const int linesPerPage = result["linesPerPage"].toInt();
    ASSERT_GT(linesPerPage, 20);

    // The count of the old pagination for the text's line breaks: nothing of
    // the demo wraps beyond the page's slack.
    const QByteArray text = rvfutil({"print", demo("demo.prj")}).out;
    // Integer division gives the page count for n line breaks: 1 + (n - 1) / linesPerPage. With 60
    // lines per page, 60 breaks give 1 page and 61 give 2.
    EXPECT_EQ(pages, 1 + (text.count('\n') - 1) / linesPerPage);

    QProcess info;
    // The external pdfinfo tool reads the page count back from the file; its "Pages:" label is
    // padded with spaces.
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(info.readAllStandardOutput().contains(QByteArray("Pages:           ") + QByteArray::number(pages)));

    // Read back, each page holds its block of lines; every message starts
    // with its banner, and the first page with the first message's.
    QProcess toText;
    toText.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(toText.waitForFinished(30000));
    // pdftotext ends each page with a form feed, so splitting can leave one more piece than there
    // are pages, hence the ASSERT_GE.
    const QList<QByteArray> pageTexts = toText.readAllStandardOutput().split('\f');
    ASSERT_GE(pageTexts.size(), pages);
    EXPECT_TRUE(pageTexts[0].trimmed().startsWith("/-----")) << pageTexts[0].left(200).toStdString();
    EXPECT_TRUE(pageTexts[0].contains("$FIX message"));
    int banners = 0;
    for (const QByteArray &page : pageTexts)
        banners += page.count(" message\n");
    EXPECT_EQ(banners, 13);
    // The last non-blank line of the plain text must be found on the last page, so no line is lost
    // when the text is paginated.
    const QByteArray lastLine = text.trimmed().split('\n').last().trimmed();
    EXPECT_TRUE(pageTexts[pages - 1].contains(lastLine)) << "the last line is printed, on the last page";

    // A target that cannot be written: an error, nothing half written.
    run = rvfutil({"print", demo("demo.prj"), "--pdf", dir.filePath("missing/dir/x.pdf")});
    EXPECT_EQ(run.exitCode, 2);
    // The failed target must leave no file behind, not even an empty one.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing/dir/x.pdf")));
}

TEST(Rvfutil, BuildAndInspectAnImage)
{
    QTemporaryDir dir;
    // The copied project keeps the demo's file names, so build places demo.img and demo.cmp next
    // to demo.prj.
    test::copyDemoProject(dir.path());
    CliRun run = rvfutil({"build", dir.filePath("demo.prj")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The only output of build is the path of the image and a newline.
    EXPECT_EQ(run.out, dir.filePath("demo.img").toLocal8Bit() + "\n");
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.cmp")));

    // --extract writes the three source files of the image into the named directory, and they must
    // match the demo byte for byte.
    run = rvfutil({"inspect", dir.filePath("demo.img"), "--extract", dir.filePath("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonArray messages = result["messages"].toArray();
    ASSERT_EQ(messages.size(), 13);
    EXPECT_EQ(messages[0].toObject()["sentenceHead"].toString(), "$FIX,");
    // Index 1 of the first message's parameters is LAT.
    EXPECT_EQ(messages[0].toObject()["parameters"].toArray()[1].toObject()["identifier"].toString(), "LAT");
    // The pack header records the size of the message file exactly, as the demo file on disk has
    // it.
    EXPECT_EQ(result["packHeader"].toObject()["messageFileSize"].toInt(), QFileInfo(demo("demo.mdf")).size());
    for (const char *name : {"demo.mdf", "demo.rdf", "demo.kel"})
        EXPECT_EQ(test::readBytes(dir.filePath(QString("out/") + name).toStdString()),
                  test::readBytes(demo(name).toStdString()))
            << name;

    // A damaged image is an error, not a crash.
    QFile image(dir.filePath("demo.img"));
    ASSERT_TRUE(image.open(QIODevice::ReadWrite));
    // Cutting the last seven bytes damages the image. inspect must then end with status 2 and an
    // error naming the file.
    image.resize(image.size() - 7);
    image.close();
    run = rvfutil({"inspect", dir.filePath("demo.img")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("rvfutil: '" + dir.filePath("demo.img").toLocal8Bit() + "' is not a valid image: "))
        << run.err.toStdString();

    // A parameter without data: no image, exit status 1.
    QFile mdf(dir.filePath("demo.mdf"));
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // WriteOnly with Truncate replaces the whole message file with one message whose only
    // parameter has no data item.
    mdf.write("Command:\r\nABC\r\nSetting parameters:\r\nNOPE\r\n");
    mdf.close();
    // The image is removed first, so its absence after the build shows that a failed build writes
    // none.
    QFile::remove(dir.filePath("demo.img"));
    run = rvfutil({"build", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("demo.img")));
}

TEST(Rvfutil, UploadAndDownloadThroughTheSimulator)
{
    QTemporaryDir dir;
    test::copyDemoProject(dir.path());
    QProcess receiver;
    // The simulator prints the path of its pseudo-terminal as its first line of output, and the
    // test waits for that output before reading it.
    receiver.start(QStringLiteral(RVF_SIM_PATH), {"--pty", "--store", dir.filePath("stored.img")});
    ASSERT_TRUE(receiver.waitForStarted(5000));
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    const QString pty = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    // Child processes inherit this environment, so every rvfutil started from here sees the
    // pseudo-terminal; the ports listing below must include it. The variable is unset at the end
    // of the test.
    qputenv("RVF_EXTRA_PORTS", pty.toLocal8Bit());

    CliRun run = rvfutil({"ports"});
    EXPECT_TRUE(run.out.split('\n').contains(pty.toLocal8Bit()));

    run = rvfutil({"upload", dir.filePath("demo.prj"), "--port", pty});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // A successful upload ends with the loading notice on standard error and status 0.
    EXPECT_TRUE(run.err.endsWith("message: Loading successfully complete.\n")) << run.err.toStdString();

    // A project name taken by a directory: refused, and none of the four
    // files is written.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("taken.prj")));
    // The directory at taken.prj makes the download fail with status 2, and taken.mdf must not
    // appear.
    run = rvfutil({"download", "--port", pty, "--out", dir.filePath("taken.prj")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("message: File writing error.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("taken.mdf")));
    // The directory of --out is made when it does not exist yet.
    run = rvfutil({"download", "--port", pty, "--out", dir.filePath("back/copy.prj")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The downloaded message, data and key files equal the demo's. The project file itself is not
    // compared.
    for (const char *extension : {".mdf", ".rdf", ".kel"})
        EXPECT_EQ(test::readBytes(dir.filePath(QString("back/copy") + extension).toStdString()),
                  test::readBytes(demo((std::string("demo") + extension).c_str()).toStdString()))
            << extension;

    // A port path that does not exist is an error of status 2.
    run = rvfutil({"upload", dir.filePath("demo.prj"), "--port", "/dev/not-a-port"});
    EXPECT_EQ(run.exitCode, 2);
    // A download without --out is refused with status 2.
    run = rvfutil({"download", "--port", pty});
    EXPECT_EQ(run.exitCode, 2);

    receiver.terminate();
    receiver.waitForFinished(5000);
    qunsetenv("RVF_EXTRA_PORTS");
}

// The same commands against a receiver behind a network adapter (the
// simulator on a loopback TCP port), with verify: the same after the upload,
// one line that differs once one message of the project is changed, and an
// address nothing listens on any more is named.
TEST(Rvfutil, UploadDownloadAndVerifyOverTheNetwork)
{
    QTemporaryDir dir;
    test::copyDemoProject(dir.path());
    QProcess receiver;
    // Port 0 lets the system choose a free port, so the address is read from the simulator's first
    // line.
    receiver.start(QStringLiteral(RVF_SIM_PATH), {"--tcp", "0", "--store", dir.filePath("stored.img")});
    ASSERT_TRUE(receiver.waitForStarted(5000));
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    const QString address = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    ASSERT_TRUE(address.startsWith("tcp://127.0.0.1:")) << address.toStdString();
    const QString project = dir.filePath("demo.prj");

    CliRun run = rvfutil({"upload", project, "--port", address});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = rvfutil({"verify", project, "--port", address});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // verify prints one line per message, 13 for the demo, each ending in ": same", with status 0.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    EXPECT_EQ(lines.size(), 13);
    for (const QByteArray &line : lines)
        EXPECT_TRUE(line.endsWith(": same")) << line.toStdString();
    run = rvfutil({"download", "--port", address, "--out", dir.filePath("back/copy.prj")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The round trip over the network gives back the demo's message file byte for byte.
    EXPECT_EQ(test::readBytes(dir.filePath("back/copy.mdf").toStdString()), test::readBytes(demo("demo.mdf").toStdString()));

    // One message changed in the project: TIM's TOW(06.3AC_REAL) becomes 06.2.
    QByteArray mdf = QByteArray::fromStdString(test::readBytes(dir.filePath("demo.mdf").toStdString()));
    ASSERT_TRUE(mdf.contains("TOW(06.3AC_REAL)"));
    // Dropping one decimal also shortens the field by one, so the line below reports two changes
    // for the one element.
    mdf.replace("TOW(06.3AC_REAL)", "TOW(06.2AC_REAL)");
    {
        // The QFile closes at the end of the block, so the bytes are on disk before verify reads
        // the project.
        QFile file(dir.filePath("demo.mdf"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mdf);
    }
    run = rvfutil({"verify", project, "--port", address});
    // One differing message makes the status 1, and only the TIM line differs from ": same".
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    QList<QByteArray> differing;
    for (const QByteArray &line : run.out.trimmed().split('\n'))
        if (!line.endsWith(": same"))
            differing.append(line);
    EXPECT_EQ(differing, QList<QByteArray>{"TIM: differs: element 8 TOW: width 10 -> 9, decimals 3 -> 2"});
    run = rvfutil({"verify", project, "--port", address, "--json"});
    EXPECT_EQ(run.exitCode, 1);
    const QJsonObject result = json(run);
    EXPECT_FALSE(result["same"].toBool());
    // In the JSON form, TIM is the second message and its first listed element is TOW, still
    // numbered 8 as in the project. The differences follow the order of the text line, width
    // first, so index 1 is decimals.
    const QJsonObject tim = result["messages"].toArray().at(1).toObject();
    EXPECT_EQ(tim["title"].toString(), "TIM");
    EXPECT_EQ(tim["state"].toString(), "differs");
    const QJsonObject tow = tim["elements"].toArray().at(0).toObject();
    EXPECT_EQ(tow["identifier"].toString(), "TOW");
    EXPECT_EQ(tow["projectElement"].toInt(), 8);
    EXPECT_EQ(tow["differences"].toArray().at(1).toObject(),
              (QJsonObject{{"option", "decimals"}, {"receiver", "3"}, {"project", "2"}}));

    // The receiver gone: its address refuses, named in the message; nothing
    // is written.
    receiver.kill();
    // After kill, each command must end with status 2, name the refused address on standard error
    // and print nothing on standard output.
    receiver.waitForFinished(5000);
    // download is given a target in a directory that does not exist yet, so the check on g.mdf
    // shows that nothing was made.
    for (const QStringList &command : {QStringList{"verify", project}, QStringList{"download", "--out", dir.filePath("gone/g.prj")}}) {
        run = rvfutil(command + QStringList{"--port", address});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains("message: Receiver Connection Error.\n\nThe connection to " + address.toLocal8Bit() +
                                     " was refused"))
            << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("gone/g.mdf")));
    // An address without a port is rejected as not being a network address, with status 2.
    run = rvfutil({"upload", project, "--port", "tcp://127.0.0.1"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("rvfutil: --port tcp://127.0.0.1 is not a network address")) << run.err.toStdString();
}

namespace {

// Root reads and writes whatever the permissions say. Where setpriv is
// there, the cases about permissions run as the unprivileged user "nobody";
// without it they are skipped. Empty: run as we are.
QString dropPrivileges()
{
    // A user who is not root is already bound by permissions, so no prefix is needed.
    if (::geteuid() != 0)
        return {};
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // The prefix goes in front of the program in the shell script. Its trailing space keeps it
    // apart from the quoted program path.
    return setpriv.isEmpty() ? QString() : setpriv + " --reuid=65534 --regid=65534 --clear-groups ";
}

// Whether permissions can keep rvfutil from a file here.
bool permissionsCanRefuse() { return ::geteuid() != 0 || !dropPrivileges().isEmpty(); }

// Runs rvfutil with arguments given as raw bytes (a file name need not be
// UTF-8), through the environment, which carries bytes as they are.
CliRun rvfutilBytes(const QList<QByteArray> &arguments, bool unprivileged = false)
{
    // The program path arrives as "$0" because it follows the script in the arguments of sh -c.
    // Each argument is passed as the variable RVF_TEST_ARGi and expanded inside quotes, so spaces
    // and bytes that are not UTF-8 reach rvfutil unchanged.
    QString script = QStringLiteral("exec ") + (unprivileged ? dropPrivileges() : QString()) + "\"$0\"";
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // The variables stay set after the run. A later call with fewer arguments overwrites only
        // the first ones, and its script never names the rest.
        qputenv(("RVF_TEST_ARG" + QByteArray::number(i)).constData(), arguments[i]);
        script += QStringLiteral(" \"$RVF_TEST_ARG%1\"").arg(i);
    }
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(RVFUTIL_PATH)});
    // A few seconds at most: a FIFO or a device must never make it wait.
    const bool finished = process.waitForFinished(20000);
    EXPECT_TRUE(finished) << arguments.join(' ').toStdString();
    // The comma runs kill and then waitForFinished, so a command that hangs does not outlive the
    // test.
    if (!finished)
        process.kill(), process.waitForFinished();
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// QFile::encodeName gives the name as the local 8-bit bytes that the system calls take.
QByteArray bytesOf(const QString &path) { return QFile::encodeName(path); }

// The scratch directory and what is copied into it, open to the user whom
// the permission cases run as.
void openToOthers(const QString &dir)
{
    // Files get owner read and write plus read for group and others. The directory also gets
    // execute for all, so the unprivileged user can enter it.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther;
    QFile::setPermissions(dir, readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        QFile::setPermissions(dir + "/" + name, readable);
}

} // namespace

// Every command that takes a path, against every kind of path a user can
// type: each ends on its own, with its error line and status 2, never with a
// signal, and leaves what it was pointed at as it was.
TEST(Rvfutil, EveryKindOfPath)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    test::copyDemoProject(dir);
    // The project is built first, so the scratch directory holds the demo's image next to its
    // files.
    ASSERT_EQ(rvfutil({"build", dir + "/demo.prj"}).exitCode, 0);
    const QByteArray image = bytesOf(dir + "/demo.img");
    const QByteArray mdf = bytesOf(dir + "/demo.mdf"), rdf = bytesOf(dir + "/demo.rdf");

    ASSERT_TRUE(QDir(dir).mkdir("folder"));
    const QByteArray fifo = bytesOf(dir + "/fifo");
    // The FIFO is made with mode 0600. Opening a FIFO blocks until a writer appears, which is why
    // rvfutilBytes limits each run.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray dangling = bytesOf(dir + "/dangling");
    // The relative target "gone" is resolved in the link's own directory, where nothing has that
    // name.
    ASSERT_EQ(::symlink("gone", dangling.constData()), 0);
    const QByteArray locked = bytesOf(dir + "/locked.mdf");
    ASSERT_TRUE(QFile::copy(demo("demo.mdf"), QString::fromLocal8Bit(locked)));
    // openToOthers runs before the chmod, so its permission pass cannot undo the mode 0 of the
    // locked file.
    openToOthers(dir);
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
    // The byte 0xE9 on its own is not valid UTF-8, so the name exists only as bytes, and the file
    // is written through stdio with those bytes.
    const QByteArray latin = bytesOf(dir) + "/caf\xe9.mdf"; // a Latin-1 name: not UTF-8
    {
        const std::string content = test::readBytes(demo("demo.mdf").toStdString());
        std::FILE *f = std::fopen(latin.constData(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    struct Kind {
        const char *what;
        QByteArray path;
        const char *reason; // in the error line
    };
    const std::vector<Kind> kinds = {
        {"directory", bytesOf(dir + "/folder"), "it is a directory"},
        {"FIFO", fifo, "it is a FIFO"},
        {"/dev/zero", "/dev/zero", "it is a device"},
        {"/dev/null", "/dev/null", "it is a device"},
        {"no read permission", locked, "Permission denied"},
        {"dangling link", dangling, "No such file or directory"},
        {"name that is not UTF-8", latin, "not valid UTF-8"},
    };
    const QByteArray out = bytesOf(dir + "/out.mdf");
    // The commands with the path in each place that reads a file. The
    // project commands show the desktop's notice; the others one error line.
    struct Reader {
        QList<QByteArray> arguments; // "@" stands for the path
        const char *error;
    };
    // Each reader puts the path in one argument position, marked by "@". The project commands
    // report a notice starting "message:"; the others give rvfutil's own line.
    const std::vector<Reader> readers = {
        {{"dump-mdf", "@"}, "rvfutil: cannot read the message definition file '"},
        {{"dump-rdf", "@"}, "rvfutil: cannot read the receiver data file '"},
        {{"write-mdf", "@", out}, "rvfutil: cannot read the message definition file '"},
        {{"print-mdf", "@", "--data", rdf}, "rvfutil: cannot read the message definition file '"},
        {{"print-mdf", mdf, "--data", "@"}, "rvfutil: cannot read the receiver data file '"},
        {{"check", "@"}, "message: Unable to open file "},
        {{"print", "@"}, "message: Unable to open file "},
        {{"build", "@"}, "message: Unable to open file "},
        {{"inspect", "@"}, "rvfutil: cannot read the image '"},
        {{"sample", "@"}, "message: Unable to open file "},
        {{"decode", "@"}, "message: Unable to open file "},
        {{"decode", bytesOf(dir + "/demo.prj"), "@"}, "rvfutil: cannot read the capture '"},
    };
    for (const Kind &kind : kinds) {
        // Only the locked file is a permission case, and only it runs as the unprivileged user. As
        // root without setpriv it is skipped with a note.
        const bool permissionCase = kind.path == locked;
        if (permissionCase && !permissionsCanRefuse()) {
            std::printf("[ SKIPPED  ] %s: permissions cannot keep this user from a file\n", kind.what);
            continue;
        }
        const bool latinName = kind.path == latin;
        for (const Reader &reader : readers) {
            QList<QByteArray> arguments = reader.arguments;
            // indexOf finds the first "@", and replace puts the path of this kind in its place.
            arguments.replace(arguments.indexOf("@"), kind.path);
            const CliRun run = rvfutilBytes(arguments, permissionCase);
            const std::string context = std::string(kind.what) + ": " + arguments.join(' ').toStdString();
            EXPECT_EQ(run.exitCode, 2) << context;
            // A name that is not UTF-8 is refused while the arguments are checked, so its error
            // line starts with "rvfutil: argument " rather than with the reader's message.
            EXPECT_TRUE(run.err.contains(latinName ? "rvfutil: argument " : reader.error))
                << context << "\n" << run.err.toStdString();
            // The reason must appear in rvfutil's own error lines. The "message:" notices of the
            // project commands are exempt.
            EXPECT_TRUE(run.err.contains(kind.reason) || QByteArray(reader.error).startsWith("message:"))
                << context << "\n" << run.err.toStdString();
            // No kind of input may leave the write-mdf target behind.
            EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(out))) << context;
        }
    }
    // The FIFO must still not be a regular file, and the folder must still be a directory.
    EXPECT_FALSE(QFileInfo(QString::fromLocal8Bit(fifo)).isFile());
    EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
    // QTemporaryDir cannot name a file whose name is not UTF-8.
    ::unlink(latin.constData());
}

// The same for the places that write: nothing replaces what is not a regular
// file, a missing directory is named (or made, for --extract), and a name
// with spaces is an ordinary name.
TEST(Rvfutil, EveryKindOfWriteTarget)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    test::copyDemoProject(dir);
    ASSERT_EQ(rvfutil({"build", dir + "/demo.prj"}).exitCode, 0);
    const QByteArray image = bytesOf(dir + "/demo.img");
    const QByteArray mdf = bytesOf(dir + "/demo.mdf");
    ASSERT_TRUE(QDir(dir).mkdir("folder"));
    const QByteArray fifo = bytesOf(dir + "/fifo");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A link to something that is not a regular file is followed; the FIFO
    // stands for a device here, which a regression would replace for good.
    const QByteArray fifoLink = bytesOf(dir + "/fifo-link");
    // fifo-link points at the FIFO by a relative name. Writing through it must be refused with the
    // same reason as for the FIFO itself.
    ASSERT_EQ(::symlink("fifo", fifoLink.constData()), 0);
    const QByteArray dangling = bytesOf(dir + "/dangling");
    // The dangling link points at a file that does not exist yet. A write through it creates that
    // file, which is checked after the cases.
    ASSERT_EQ(::symlink("made-through-link.mdf", dangling.constData()), 0);
    ASSERT_TRUE(QDir(dir).mkdir("readonly"));
    openToOthers(dir);
    // The owner keeps read and execute but not write, so only a user whom permissions bind is kept
    // from writing there.
    ASSERT_TRUE(QFile::setPermissions(dir + "/readonly", QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                             QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Without a way to be refused, the write into the read-only directory succeeds, so the
    // expected status there is 0.
    const bool permissionsHold = permissionsCanRefuse();

    struct Case {
        const char *what;
        QList<QByteArray> arguments;
        int exitCode;
        const char *error; // in standard error when the exit code is 2
    };
    const std::vector<Case> cases = {
        {"directory", {"write-mdf", mdf, bytesOf(dir + "/folder")}, 2, "it is a directory"},
        {"FIFO", {"write-mdf", mdf, fifo}, 2, "it is a FIFO"},
        {"link to a FIFO", {"write-mdf", mdf, fifoLink}, 2, "it is a FIFO"},
        {"missing directory", {"write-mdf", mdf, bytesOf(dir + "/no/such/out.mdf")}, 2, "does not exist"},
        {"not UTF-8", {"write-mdf", mdf, bytesOf(dir) + "/\xff.mdf"}, 2, "not valid UTF-8"},
        {"dangling link", {"write-mdf", mdf, dangling}, 0, ""},
        {"spaces", {"write-mdf", mdf, bytesOf(dir + "/with space/../out file.mdf")}, 2, "does not exist"},
        {"spaces", {"write-mdf", mdf, bytesOf(dir + "/out file.mdf")}, 0, ""},
        {"extract into a FIFO", {"inspect", image, "--extract", fifo}, 2, "could not create the directory"},
        {"extract into a new directory", {"inspect", image, "--extract", bytesOf(dir + "/new dir/x")}, 0, ""},
        {"read-only directory", {"write-mdf", mdf, bytesOf(dir + "/readonly/out.mdf")}, permissionsHold ? 2 : 0,
         "could not write"},
    };
    for (const Case &c : cases) {
        // Only the read-only directory case runs as the unprivileged user.
        const CliRun run = rvfutilBytes(c.arguments, std::string_view(c.what) == "read-only directory");
        const std::string context = std::string(c.what) + ": " + c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << context << "\n" << run.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains(c.error)) << context << "\n" << run.err.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
    EXPECT_FALSE(QFileInfo(QString::fromLocal8Bit(fifo)).isFile());
    // The write through the dangling link created its target with the message file's bytes.
    EXPECT_EQ(test::readBytes(dir.toStdString() + "/made-through-link.mdf"), test::readBytes(mdf.toStdString()));
    EXPECT_EQ(test::readBytes(dir.toStdString() + "/out file.mdf"), test::readBytes(mdf.toStdString()));
    EXPECT_TRUE(QFile::exists(dir + "/new dir/x/demo.mdf"));
    // The check passes when the file is absent, or when permissions could not refuse the write.
    EXPECT_FALSE(QFile::exists(dir + "/readonly/out.mdf") && permissionsHold);
}

namespace {

// A number read back from its text is the number it was made from, to the
// last digit the text carries (divided by the element's multiplier).
void expectSameValue(const SentenceElement &element, const FieldValue &made, const QJsonObject &field,
                     const std::string &context)
{
    // Identifiers must match. A text value must equal the decoded text exactly, and a number must
    // match within a tolerance.
    EXPECT_EQ(field["id"].toString().toStdString(), element.id) << context;
    if (made.kind == FieldValue::Kind::Text) {
        EXPECT_EQ(field["value"].toString().toStdString(), made.text) << context;
        return;
    }
    ASSERT_EQ(made.kind, FieldValue::Kind::Number) << context;
    // A time sent as MMSS carries no hours.
    const double number = element.conversion == 26 ? std::fmod(made.number, 10000.0) : made.number;
    // "text" is the field as it appeared in the sentence, and "value" is the number decoded from
    // it.
    const QString text = field["text"].toString();
    const qsizetype dot = text.indexOf('.');
    // lastDigit is one unit of the last digit written. For "48.1173" the dot is at index 2 of 7
    // characters, which leaves 4 decimals and gives 1e-4. A text with no dot gives 1.
    const double lastDigit = std::pow(10.0, dot < 0 ? 0.0 : -static_cast<double>(text.size() - dot - 1));
    // Half a last digit, scaled back by the multiplier, plus a relative 1e-6. For "12.5" with
    // multiplier 1 and the number 12.5, that is 0.05 + 0.0000125.
    const double tolerance = lastDigit / 2 / std::abs(element.multiplier) + 1e-6 * std::abs(number);
    EXPECT_NEAR(field["value"].toDouble(), number, tolerance) << context << " sent as " << text.toStdString();
}

void expectRows(const LayoutEntry &group, const EntryValues &made, const QJsonArray &repeats, const std::string &context)
{
    // One row per repetition that was made, each with one object per group member, compared in
    // member order. Row numbers in the context count from 1.
    ASSERT_EQ(repeats.size(), static_cast<qsizetype>(made.repeats.size())) << context;
    for (std::size_t r = 0; r < made.repeats.size(); ++r) {
        const QJsonArray row = repeats[static_cast<qsizetype>(r)].toArray();
        ASSERT_EQ(row.size(), static_cast<qsizetype>(group.members.size())) << context;
        for (std::size_t m = 0; m < group.members.size(); ++m)
            expectSameValue(group.members[m], made.repeats[r][m].value, row[static_cast<qsizetype>(m)].toObject(),
                            context + " row " + std::to_string(r + 1));
    }
}

// The fields of a decoded sentence against the values it was made from.
void expectDecodedValues(const SentenceLayout &layout, const MessageValues &made, const QJsonObject &decoded)
{
    // at walks the decoded fields while i walks the layout entries. A group that has a counter
    // gets no field of its own, since its rows are decoded under the counter's field, so it is
    // skipped.
    const QJsonArray fields = decoded["fields"].toArray();
    qsizetype at = 0;
    for (std::size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry &entry = layout.entries[i];
        if (entry.isGroup() && entry.counter >= 0)
            continue;
        ASSERT_LT(at, fields.size()) << layout.title;
        const QJsonObject field = fields[at++].toObject();
        // A group without a counter is its own field, holding its repeats.
        if (entry.isGroup()) {
            expectRows(entry, made[i], field["repeats"].toArray(), layout.title);
        } else if (entry.element.kind == ElementKind::Counter && entry.group >= 0) {
            const auto group = static_cast<std::size_t>(entry.group);
            EXPECT_EQ(field["value"].toDouble(), static_cast<double>(made[group].repeats.size())) << layout.title;
            expectRows(layout.entries[group], made[group], field["repeats"].toArray(), layout.title);
        } else {
            expectSameValue(entry.element, made[i].element.value, field, layout.title + " " + entry.element.id);
        }
    }
    // Every decoded field must have been matched, so extra fields fail as well.
    EXPECT_EQ(at, fields.size()) << layout.title;
}

// The checksum a sentence carries in its two digits before CR LF is the XOR
// of its bytes between "$" and "*".
bool checksumHolds(std::string_view sentence)
{
    // The shortest sentence that passes is "$*00\r\n", 6 bytes, with '*' five bytes from the end.
    if (!sentence.ends_with("\r\n") || sentence.size() < 6 || sentence[sentence.size() - 5] != '*')
        return false;
    unsigned sum = 0;
    // The bytes between the first byte and the '*' are XORed. For "$AB*03\r\n", 'A' 0x41 XOR 'B'
    // 0x42 gives 0x03.
    for (char c : sentence.substr(1, sentence.size() - 6))
        sum ^= static_cast<unsigned char>(c);
    char digits[3];
    // The sum stays below 256, so "%02X" gives two upper-case digits. Lower-case digits in the
    // sentence therefore never match.
    std::snprintf(digits, sizeof digits, "%02X", sum);
    return sentence.substr(sentence.size() - 4, 2) == digits;
}

} // namespace

// Every output message has a sentence with a valid checksum, and decoding
// those sentences gives back the values they were made from.
TEST(Rvfutil, SampleEveryOutputMessageAndDecodeItBack)
{
    // With no --message, sample prints every output message of the project and writes nothing to
    // standard error.
    const CliRun sample = rvfutil({"sample", demo("demo.prj")});
    ASSERT_EQ(sample.exitCode, 0) << sample.err.toStdString();
    EXPECT_EQ(sample.err, "");

    // The demo's definitions, built in the test support code, give the layouts. The 11 of them
    // that are not input messages are what sample must print.
    const std::vector<SentenceLayout> layouts = test::DemoDefinitions().layouts();
    std::vector<const SentenceLayout *> outputs;
    for (const SentenceLayout &layout : layouts)
        if (!layout.input)
            outputs.push_back(&layout);
    ASSERT_EQ(outputs.size(), 11u);

    // Cut as a reader of the line cuts it (binary sentences may hold any byte).
    const SentenceCatalog catalog(test::DemoDefinitions().layouts());
    SentenceScanner scanner(catalog);
    // The whole output is fed at once, and finish ends the stream so the scanner hands out the
    // last sentence as well.
    scanner.feed(std::string_view(sample.out.constData(), static_cast<std::size_t>(sample.out.size())));
    scanner.finish();
    std::vector<std::string> titles;
    ScannedUnit unit;
    while (scanner.next(unit)) {
        // Each unit must match a layout of the catalogue. Its bytes are shown through
        // readableSentence, since binary sentences can hold unprintable bytes.
        ASSERT_NE(unit.layout, nullptr) << readableSentence(unit.bytes);
        titles.push_back(unit.layout->title);
        EXPECT_TRUE(checksumHolds(unit.bytes)) << readableSentence(unit.bytes);
    }
    std::vector<std::string> expected;
    for (const SentenceLayout *layout : outputs)
        expected.push_back(layout->title);
    // The titles must come in the same order as the output layouts.
    EXPECT_EQ(titles, expected);

    // "-" makes decode read the capture from standard input, which here is the sample output.
    const CliRun decoded = rvfutil({"decode", demo("demo.prj"), "-"}, sample.out);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    const std::vector<QJsonObject> lines = jsonLines(decoded.out);
    ASSERT_EQ(lines.size(), outputs.size()) << decoded.out.toStdString();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(outputs[i]->title);
        EXPECT_EQ(lines[i]["title"].toString().toStdString(), outputs[i]->title);
        EXPECT_EQ(lines[i]["checksum"].toString(), "ok");
        // Each decoded line is compared with sampleValues for its layout.
        expectDecodedValues(*outputs[i], sampleValues(*outputs[i]), lines[i]);
    }
}

TEST(Rvfutil, SampleNamedMessagesAndWhatCannotBeSent)
{
    // Named messages in the order given, input messages too.
    CliRun run = rvfutil({"sample", demo("demo.prj"), "--message", "PAUX,R07", "--message", "CFG"});
    // The two sentences, checksums included, are compared as fixed text.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "$PAUX,R07,123519,4807.0380,N,01131.0000,E,7,012.5*62\r\n"
                       "$CFG,2,10,,7,ON,ON,Y,Y,A,7,FFFFFFFF*1C\r\n");

    run = rvfutil({"sample", demo("demo.prj"), "--message", "NOPE"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    // An unknown title prints nothing on standard output and gives one error line with status 2.
    EXPECT_EQ(run.err, "rvfutil: the project has no message titled 'NOPE'\n");

    // A message with an element that has no data item cannot be sent: it is
    // named, the others are printed, and the check fails.
    QTemporaryDir dir;
    for (const char *name : {"demo.prj", "demo.rdf", "demo.kel"})
        ASSERT_TRUE(QFile::copy(demo(name), dir.filePath(name)));
    QFile mdf(dir.filePath("demo.mdf"));
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly));
    // ABC names the parameter NOPE, which has no data item, while DEF uses FIXQ only.
    mdf.write("Command:\r\nABC\r\nType:\r\noutput\r\nSetting parameters:\r\nLAT,NOPE\r\n\r\n"
              "Command:\r\nDEF\r\nType:\r\noutput\r\nSetting parameters:\r\nFIXQ\r\n");
    mdf.close();
    run = rvfutil({"sample", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 1);
    // Only DEF is printed. ABC is named on standard error with the sentence as far as it could be
    // made, and the status is 1.
    EXPECT_EQ(run.out, "$DEF,7*5C\r\n");
    EXPECT_TRUE(run.err.endsWith("rvfutil: ABC is left out: $ABC,4807.0380,<NOPE: no data>\n")) << run.err.toStdString();
}

// Captured output of every kind: each piece gives its own line.
TEST(Rvfutil, DecodeAMixedCapture)
{
    // The XOR checksum in upper-case hex, padded to two digits, so a sum of 0x5 is written as
    // "05".
    const auto withSum = [](const QByteArray &body) {
        unsigned sum = 0;
        for (char c : body)
            sum ^= static_cast<unsigned char>(c);
        return "$" + body + "*" + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
    };
    const QByteArray fix = "FIX,123519.00,4807.0380,S,01131.0000,W,7,7,+00012.50,,,";
    const CliRun binary = rvfutil({"sample", demo("demo.prj"), "--message", "BSV"});
    ASSERT_EQ(binary.exitCode, 0);
    // Nine lines are expected, in order: the noise, the three FIX variants, the FIX whose time
    // does not read, GPGGA as unknown, the TIM cut short, BSV, and SPD cut short by the end of the
    // capture.
    const QByteArray capture = "\x01\x02noise \xe9\r\n" +     // noise, a Latin-1 byte in it
                               withSum(fix) + "\n" +          // LF only
                               "$" + fix + "*00\r\n" +        // a wrong checksum
                               "$" + fix + "\r\n" +           // none
                               withSum("FIX,12x519.00,4807.0380") + "\r\n" + // does not read
                               "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n" +
                               "$TIM,1235" +                  // cut short by the next sentence
                               binary.out + "$SPD,123.4,01";  // the capture ends inside a sentence

    QTemporaryDir dir;
    const CliRun run = rvfutil({"decode", demo("demo.prj"), "--csv", dir.filePath("csv")}, capture);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::vector<QJsonObject> lines = jsonLines(run.out);
    ASSERT_EQ(lines.size(), 9u) << run.out.toStdString();
    EXPECT_EQ(lines[0], (QJsonObject{{"unknown", QString::fromLatin1("\x01\x02noise \xe9")}}));
    // An empty optional field keeps its id and name, with empty text and a null value.
    const QJsonObject emptyOptional{{"id", "GEOSEP"}, {"name", "Geoid separation"}, {"text", ""}, {"value", QJsonValue::Null}};
    for (int i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["title"].toString(), "FIX");
        const QJsonArray fields = lines[i]["fields"].toArray();
        ASSERT_EQ(fields.size(), 11);
        // "123519.00" is read as the number 123519.
        EXPECT_EQ(fields[0].toObject(), (QJsonObject{{"id", "UTC1"}, {"name", "UTC time hhmmss.ss"},
                                                      {"text", "123519.00"}, {"value", 123519}}));
        EXPECT_EQ(fields[2].toObject()["value"].toString(), "S"); // a text's value is its text
        EXPECT_EQ(fields[8].toObject(), emptyOptional);
    }
    EXPECT_EQ(lines[1]["checksum"].toString(), "ok");
    EXPECT_EQ(lines[2]["checksum"].toString(), "bad");
    EXPECT_EQ(lines[3]["checksum"].toString(), "missing");
    // A sentence that is recognised but does not read gives its title and the first field's error,
    // and no fields.
    EXPECT_EQ(lines[4], (QJsonObject{{"title", "FIX"}, {"error", "UTC1: not a time hhmmss"}}));
    EXPECT_EQ(lines[5]["unknown"].toString(), "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
    // The "$" of the BSV sentence ends TIM early, and the error names the first field that has no
    // value.
    EXPECT_EQ(lines[6], (QJsonObject{{"title", "TIM"}, {"error", "DAY: missing (too few fields)"}}));
    EXPECT_EQ(lines[7]["title"].toString(), "BSV");
    EXPECT_EQ(lines[7]["checksum"].toString(), "ok");
    // Index 3 of BSV's fields is its counter NSAT, with a value of 2 and two repetitions; the
    // first member of the second repetition is 8.
    const QJsonObject counter = lines[7]["fields"].toArray()[3].toObject();
    EXPECT_EQ(counter["id"].toString(), "NSAT");
    EXPECT_EQ(counter["value"].toInt(), 2);
    EXPECT_EQ(counter["repeats"].toArray().size(), 2);
    EXPECT_EQ(counter["repeats"].toArray()[1].toArray()[0].toObject()["value"].toInt(), 8);
    EXPECT_EQ(lines[8], (QJsonObject{{"title", "SPD"}, {"error", "SOG: missing (too few fields)"}}));

    // CSV: one file per title that read; a wrong checksum gives no row; a
    // group has a column per member and repetition up to its size.
    EXPECT_EQ(QDir(dir.filePath("csv")).entryList(QDir::Files), (QStringList{"BSV.csv", "FIX.csv"}));
    // The FIX rows are the header, the row with a good checksum and the row with none (the wrong
    // checksum gave no row), then the empty piece after the final newline. Each row ends in CR
    // before LF.
    const QList<QByteArray> fixRows = QByteArray::fromStdString(test::readBytes(dir.filePath("csv/FIX.csv").toStdString())).split('\n');
    ASSERT_EQ(fixRows.size(), 4); // header, two rows, and the end
    EXPECT_EQ(fixRows[0], "UTC1,LAT,LATHEM,LON,LONHEM,FIXQ,NUSED,ALT,GEOSEP,DGPSAGE,REFID\r");
    // Latitude 4807.0380 is read as 48 + 7.038 / 60 = 48.1173, and longitude 01131.0000 as 11 + 31
    // / 60. The hemisphere letters stay as text, and the numbers keep their sign.
    EXPECT_EQ(fixRows[1], "123519,48.1173,S,11.516666666666667,W,7,7,12.5,,,\r");
    const QList<QByteArray> bsvRows = QByteArray::fromStdString(test::readBytes(dir.filePath("csv/BSV.csv").toStdString())).split('\n');
    ASSERT_EQ(bsvRows.size(), 3);
    // A group column is named by its member and repetition, from .1 to .12. A row with two
    // repetitions leaves the columns of the other ten empty.
    EXPECT_TRUE(bsvRows[0].startsWith("TOW,LATDEG,LONDEG,NSAT,SVPRN.1,SVELV.1,SVAZM.1,SVSNR.1,SVPRN.2,")) << bsvRows[0].toStdString();
    EXPECT_TRUE(bsvRows[0].endsWith(",SVSNR.12,SERNO,TEMP\r")) << bsvRows[0].toStdString();
    EXPECT_TRUE(bsvRows[1].startsWith("1234.568,48.1173,11.5166667,2,7,7,123,7,8,8,124,8,,,,,")) << bsvRows[1].toStdString();
    EXPECT_TRUE(bsvRows[1].endsWith(",SAMPLE,-12\r")) << bsvRows[1].toStdString();

    // Nothing to read is no error; a capture that is not a file is.
    EXPECT_EQ(rvfutil({"decode", demo("demo.prj")}, "").exitCode, 0);
    // A capture file that does not exist gives status 2 and an error line that ends with the
    // system's reason.
    const CliRun missing = rvfutil({"decode", demo("demo.prj"), dir.filePath("none.nmea")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "rvfutil: cannot read the capture '" + dir.filePath("none.nmea").toLocal8Bit() +
                               "': No such file or directory\n");
    // Two capture arguments are a usage error of status 2.
    EXPECT_EQ(rvfutil({"decode", demo("demo.prj"), "a", "b"}).exitCode, 2);
}

namespace {

// Everything the pseudo-terminal's line carries for `seconds`, as a program
// that opened the port hears it.
QByteArray readLine(const QString &pty, double seconds)
{
    // O_NONBLOCK keeps open and read from waiting on the line, and O_NOCTTY keeps the
    // pseudo-terminal from becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(pty).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(fd, 0) << pty.toStdString();
    if (fd < 0)
        return {};
    QByteArray heard;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // The cast to milliseconds rounds down, so less than one millisecond left ends the loop.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd pfd{fd, POLLIN, 0};
        // Each poll waits at most the time left. A read that returns nothing or an error is
        // ignored, and polling goes on until the deadline passes.
        if (::poll(&pfd, 1, static_cast<int>(left.count())) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                heard.append(buffer, n);
        }
    }
    ::close(fd);
    return heard;
}

} // namespace

// The user's road without a receiver: upload the demo to the simulated
// receiver, listen to its line for three seconds, decode what it said.
TEST(Rvfutil, UploadThenDecodeWhatTheReceiverSends)
{
    QTemporaryDir dir;
    test::copyDemoProject(dir.path());
    QProcess receiver;
    receiver.start(QStringLiteral(RVF_SIM_PATH), {"--pty"});
    ASSERT_TRUE(receiver.waitForStarted(5000));
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    const QString pty = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    qputenv("RVF_EXTRA_PORTS", pty.toLocal8Bit());

    const CliRun upload = rvfutil({"upload", dir.filePath("demo.prj"), "--port", pty});
    ASSERT_EQ(upload.exitCode, 0) << upload.err.toStdString();
    // Three seconds of the line are heard after the upload, and the bytes are given to decode on
    // standard input.
    const QByteArray heard = readLine(pty, 3.0);

    const CliRun decoded = rvfutil({"decode", dir.filePath("demo.prj")}, heard);
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err.toStdString();
    std::set<std::string> titles;
    for (const QJsonObject &line : jsonLines(decoded.out)) {
        // Every line must decode without error, belong to the project and carry a good checksum.
        EXPECT_FALSE(line.contains("error") || line.contains("unknown")) << QJsonDocument(line).toJson().toStdString();
        EXPECT_EQ(line["checksum"].toString(), "ok") << line["title"].toString().toStdString();
        titles.insert(line["title"].toString().toStdString());
    }
    std::set<std::string> outputs;
    for (const SentenceLayout &layout : test::DemoDefinitions().layouts())
        if (!layout.input)
            outputs.insert(layout.title);
    // Every output message of the demo must be heard at least once in the three seconds.
    EXPECT_EQ(titles, outputs) << decoded.out.left(300).toStdString();

    receiver.terminate();
    receiver.waitForFinished(5000);
    qunsetenv("RVF_EXTRA_PORTS");
}

namespace {

// The simulated receiver running the demo's image, for the commands that
// listen to it and ask it.
class DemoReceiver {
public:
    // The image is built only when demo.img is not yet in the directory, so receivers started in
    // one directory share a single build. The options are appended to the simulator's arguments.
    DemoReceiver(const QTemporaryDir &dir, QStringList options)
    {
        if (!QFile::exists(dir.filePath("demo.img"))) {
            test::copyDemoProject(dir.path());
            const CliRun build = rvfutil({"build", dir.filePath("demo.prj")});
            EXPECT_EQ(build.exitCode, 0) << build.err.toStdString();
        }
        process_.start(QStringLiteral(RVF_SIM_PATH), QStringList{"--pty", "--image", dir.filePath("demo.img")} + options);
        EXPECT_TRUE(process_.waitForStarted(5000));
        EXPECT_TRUE(process_.waitForReadyRead(5000));
        // The simulator's first line of output is the path of its pseudo-terminal.
        pty = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~DemoReceiver()
    {
        // Destruction stops the simulator and waits for it. In QueryTheReceiver, the inner block
        // ends the first receiver this way before the silent one is started.
        process_.terminate();
        process_.waitForFinished(5000);
    }
    QString pty;

private:
    QProcess process_;
};

} // namespace

// A query prints the one sentence that answers, decoded; an input message is
// set instead and its acknowledgment printed; no answer is exit status 1.
TEST(Rvfutil, QueryTheReceiver)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("demo.prj");
    {
        DemoReceiver receiver(dir, {"--rate", "0"});
        // A query prints a single decoded JSON line, here with 9 fields and a good checksum.
        CliRun run = rvfutil({"query", project, "--port", receiver.pty, "--message", "GPUSR,US1"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const std::vector<QJsonObject> lines = jsonLines(run.out);
        ASSERT_EQ(lines.size(), 1u) << run.out.toStdString();
        EXPECT_EQ(lines[0]["title"].toString(), "GPUSR,US1");
        EXPECT_EQ(lines[0]["checksum"].toString(), "ok");
        EXPECT_EQ(lines[0]["fields"].toArray().size(), 9);

        // For SIT the command prints an object holding the sentence sent, the kind of answer and
        // the reply.
        run = rvfutil({"query", project, "--port", receiver.pty, "--message", "SIT"});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject set = json(run);
        EXPECT_EQ(set["answer"].toString(), "ack");
        EXPECT_TRUE(set["sent"].toString().startsWith("$PKELS,RVF,SIT,")) << run.out.toStdString();
        // left(15) takes the reply up to and including the '*', leaving out the checksum digits.
        EXPECT_EQ(set["reply"].toString().left(15), "$RIVAZ,ACK,SIT*");

        run = rvfutil({"query", project, "--port", receiver.pty, "--message", "NOPE"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "rvfutil: the project has no message titled 'NOPE'\n");
        // An unsupported rate is refused with status 2, and the message lists the rates that are
        // offered, starting with 1200 and 2400.
        run = rvfutil({"query", project, "--port", receiver.pty, "--message", "FIX", "--baud", "14400"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith("rvfutil: the rate 14400 is not offered (1200 2400")) << run.err.toStdString();
    }
    // A receiver that never answers gives status 1, nothing on standard output, and a single line
    // naming the wait in milliseconds.
    DemoReceiver silent(dir, {"--silent"});
    const CliRun run = rvfutil({"query", project, "--port", silent.pty, "--message", "FIX"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(QRegularExpression("^rvfutil: No answer to the query of FIX within \\d+ ms.\n$")
                    .match(QString::fromLocal8Bit(run.err))
                    .hasMatch())
        << run.err.toStdString();
}

// What monitor prints is what decode makes of its log; it ends cleanly on
// SIGTERM as after --seconds, with its files written.
TEST(Rvfutil, MonitorTheReceiver)
{
    QTemporaryDir dir;
    const QString project = dir.filePath("demo.prj");
    DemoReceiver receiver(dir, {"--rate", "10"});
    // The monitor runs for two seconds, logging every byte heard and writing CSV files next to its
    // JSON lines.
    const CliRun run = rvfutil({"monitor", project, "--port", receiver.pty, "--seconds", "2", "--log",
                                dir.filePath("heard.log"), "--csv", dir.filePath("csv")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    std::set<std::string> titles;
    for (const QJsonObject &line : jsonLines(run.out))
        if (line["checksum"].toString() == "ok")
            titles.insert(line["title"].toString().toStdString());
    std::set<std::string> outputs;
    for (const SentenceLayout &layout : test::DemoDefinitions().layouts())
        if (!layout.input)
            outputs.insert(layout.title);
    EXPECT_EQ(titles, outputs);
    const CliRun decoded = rvfutil({"decode", project, dir.filePath("heard.log")});
    // Decoding the log must give exactly the lines that monitor printed.
    EXPECT_EQ(decoded.out, run.out) << "the log holds every byte that was heard";
    EXPECT_TRUE(QFile::exists(dir.filePath("csv/FIX.csv")));

    QProcess monitor;
    // Without --seconds the monitor runs until it is stopped. It is terminated as soon as it
    // prints something.
    monitor.start(QStringLiteral(RVFUTIL_PATH), {"monitor", project, "--port", receiver.pty, "--log", dir.filePath("second.log")});
    ASSERT_TRUE(monitor.waitForReadyRead(10000)) << monitor.readAllStandardError().toStdString();
    // On Unix, terminate sends SIGTERM. The monitor must then exit normally with status 0, having
    // written a log that is not empty.
    monitor.terminate();
    ASSERT_TRUE(monitor.waitForFinished(10000));
    EXPECT_EQ(monitor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAllStandardError().toStdString();
    EXPECT_GT(QFileInfo(dir.filePath("second.log")).size(), 0);

    const CliRun missing = rvfutil({"monitor", project, "--port", dir.filePath("no-such-port")});
    // A port that does not exist gives status 2 and one line saying it is not there.
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err.toStdString(), "rvfutil: cannot open the port " + dir.filePath("no-such-port").toStdString() +
                                             ": it is not there\n");
    // A network address nobody listens at: the transfers' second paragraph says what happened.
    const CliRun refused = rvfutil({"monitor", project, "--port", "tcp://127.0.0.1:1"});
    EXPECT_EQ(refused.exitCode, 2);
    // The refusal is named on the first line, and the transfers' explanation follows on the next.
    EXPECT_TRUE(refused.err.startsWith("rvfutil: cannot open the port tcp://127.0.0.1:1: the connection was refused\n"
                                       "The connection to tcp://127.0.0.1:1 was refused"))
        << refused.err.toStdString();
}
