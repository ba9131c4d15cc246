// rvfutil as scripts use it: run the real program, read its output.

#include "TestSupport.h"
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

#include <cstdio>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using namespace rvf;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun rvfutil(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(RVFUTIL_PATH), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QString data(const char *name) { return QString::fromStdString(test::dataPath(name)); }
QString demo(const char *name) { return QString::fromStdString(test::examplePath(std::string("demo/") + name)); }

QJsonObject json(const CliRun &run)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    return document.object();
}

} // namespace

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
    EXPECT_TRUE(nsat["description"].isNull());
    EXPECT_TRUE(nsat["range"].isNull());
    const QJsonObject lat = fields[1].toObject();
    EXPECT_EQ(lat["type"].toInt(), 13);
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
    CliRun run = rvfutil({"write-mdf", demo("demo.mdf"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(test::readBytes(out.toStdString()), test::readBytes(demo("demo.mdf").toStdString()));

    // Multipliers that six significant digits cannot carry are written as
    // they stand too.
    std::string miles = test::readBytes(demo("demo.mdf").toStdString());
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

    const QString in = data("messages_crlf.mdf");
    run = rvfutil({"write-mdf", in, out});
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Bad command format : Command:\nType:\noutput,binary,kelvorn\n MDF File: " + in.toLocal8Bit() + "\n");

    run = rvfutil({"write-mdf", in, dir.filePath("no/such/dir/out.mdf")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("rvfutil: could not write")) << run.err.toStdString();
}

TEST(Rvfutil, PrintMdfNamesParametersFromTheDataFile)
{
    const CliRun run = rvfutil({"print-mdf", demo("demo.mdf"), "--data", demo("demo.rdf")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("Command:\r\n$")) << run.out.left(40).toStdString();
    EXPECT_TRUE(run.out.contains(", id=NSAT ,12"));
    EXPECT_TRUE(run.out.endsWith("\r\n\f\r\n"));
    EXPECT_EQ(run.err, "");
}

TEST(Rvfutil, UsageAndUnreadableInput)
{
    struct Case {
        QStringList arguments;
        int exitCode;
    };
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
    };
    for (const Case &c : cases) {
        const CliRun run = rvfutil(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        if (c.exitCode == 2 && !c.arguments.isEmpty()) {
            EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        }
    }
}

TEST(Rvfutil, CheckAndPrintAProject)
{
    CliRun run = rvfutil({"check", demo("demo.prj")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(QRegularExpression("^Receiver memory: [1-9][0-9]?,[0-9]{3} of 65,536 bytes\n$").match(run.err).hasMatch())
        << run.err.toStdString();

    run = rvfutil({"print", demo("demo.prj")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith("/--------------------------------------------------------------\n/    $FIX message\n"
                                   "/--------------------------------------------------------------\n\nCommand:\r\n$FIX\r\n"))
        << run.out.left(200).toStdString();
    EXPECT_EQ(run.out.count("\f"), 0);
    EXPECT_EQ(run.out.count(" message\n/---"), 13);

    // A parameter without data item: the check fails, the project still opens.
    QTemporaryDir dir;
    for (const char *name : {"demo.prj", "demo.rdf", "demo.kel"})
        ASSERT_TRUE(QFile::copy(demo(name), dir.filePath(name)));
    QFile mdf(dir.filePath("demo.mdf"));
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly));
    mdf.write("Command:\r\nABC\r\nSetting parameters:\r\nLAT,NOPE\r\n");
    mdf.close();
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Parameter is absent in data file : NOPE\n");
    EXPECT_EQ(run.err, "message: Some parameters have no data ID, see \"Warning window\" for detatils.\n"
                       "Receiver memory: 140 of 65,536 bytes\n");

    // Messages that miss the receiver's memory: the check fails with the figure.
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly));
    for (int m = 0; m < 14; ++m) {
        mdf.write("Command:\r\nM" + QByteArray::number(m) + "\r\nSetting parameters:\r\n");
        for (int p = 0; p < 100; ++p)
            mdf.write(p ? ",LAT" : "LAT");
        mdf.write("\r\n\r\n");
    }
    mdf.close();
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.endsWith(" of 65,536 bytes - the messages do not fit into the receiver\n"))
        << run.err.toStdString();

    // No data file: the question is answered Cancel and the project does not open.
    QFile::remove(dir.filePath("demo.rdf"));
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "File opening error : " + dir.filePath("demo.rdf").toLocal8Bit() + "\n");
    EXPECT_TRUE(run.err.startsWith("message: Can't find data file " + dir.filePath("demo.rdf").toLocal8Bit() +
                                   ".\n Attach new file?\nrvfutil: "))
        << run.err.toStdString();
}

TEST(Rvfutil, ShowMessagesAsTheEditorFormShowsThem)
{
    CliRun run = rvfutil({"show", demo("demo.prj"), "--message", "SVS", "--message", "GPUSR,US1", "--available",
                          "tree"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonArray messages = result["messages"].toArray();
    ASSERT_EQ(messages.size(), 2);

    const QJsonObject svs = messages[0].toObject();
    EXPECT_EQ(svs["title"].toString(), "SVS");
    EXPECT_EQ(svs["headerKind"].toString(), "Kelvorn");
    EXPECT_EQ(svs["headerText"].toString(), "RIVAZ");
    EXPECT_EQ(svs["queryCommand"].toString(), "$PKELQ,SVS");
    EXPECT_TRUE(svs["formatLine"].toString().startsWith("$RIVAZ,SVS,")) << svs["formatLine"].toString().toStdString();
    // The counter heads its group; it shows no options, its members do.
    QJsonObject header;
    for (const QJsonValue parameter : svs["parameters"].toArray())
        if (parameter.toObject().contains("children"))
            header = parameter.toObject();
    EXPECT_EQ(header["label"].toString(), "Number of satellites in view (max: 12)");
    EXPECT_EQ(header["options"].toObject()["enabled"].toArray(), QJsonArray());
    const QJsonObject member = header["children"].toArray()[0].toObject();
    EXPECT_TRUE(member["label"].toString().endsWith(". Satellite number"));
    const QJsonObject options = member["options"].toObject();
    EXPECT_EQ(options["convertTo"].toString(), "Integer");
    EXPECT_EQ(options["format"].toString(), "Decimal");
    EXPECT_EQ(options["formats"].toArray().size(), 4);
    EXPECT_EQ(options["enabled"].toArray(),
              (QJsonArray{"convertTo", "format", "digitsBefore", "mandatorySign", "multiplier"}));

    const QJsonObject usr = messages[1].toObject();
    EXPECT_EQ(usr["headerKind"].toString(), "other");
    EXPECT_EQ(usr["titleField"].toString(), "US1");
    EXPECT_EQ(usr["setCommand"].toString(), "$PUSRS,US1");

    // Tree mode: folders first, named by the group texts.
    const QJsonArray available = result["available"].toArray();
    ASSERT_FALSE(available.isEmpty());
    EXPECT_TRUE(available[0].toObject().contains("children"));
    EXPECT_EQ(result["warnings"].toArray(), QJsonArray());

    run = rvfutil({"show", demo("demo.prj"), "--message", "NOPE"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "rvfutil: the project has no message titled 'NOPE'\n");
    run = rvfutil({"show", demo("demo.prj"), "--available", "flat"});
    EXPECT_EQ(run.exitCode, 2);
}

TEST(Rvfutil, PrintIntoAPdfPaginatesAsThePrintCommand)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("demo.pdf");
    CliRun run = rvfutil({"print", demo("demo.prj"), "--pdf", pdf});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const int pages = result["pages"].toInt();
    const int linesPerPage = result["linesPerPage"].toInt();
    ASSERT_GT(linesPerPage, 20);

    // The count of the old pagination for the text's line breaks: nothing of
    // the demo wraps beyond the page's slack.
    const QByteArray text = rvfutil({"print", demo("demo.prj")}).out;
    EXPECT_EQ(pages, 1 + (text.count('\n') - 1) / linesPerPage);

    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(30000));
    EXPECT_TRUE(info.readAllStandardOutput().contains(QByteArray("Pages:           ") + QByteArray::number(pages)));

    // Read back, each page holds its block of lines; every message starts
    // with its banner, and the first page with the first message's.
    QProcess toText;
    toText.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(toText.waitForFinished(30000));
    const QList<QByteArray> pageTexts = toText.readAllStandardOutput().split('\f');
    ASSERT_GE(pageTexts.size(), pages);
    EXPECT_TRUE(pageTexts[0].trimmed().startsWith("/-----")) << pageTexts[0].left(200).toStdString();
    EXPECT_TRUE(pageTexts[0].contains("$FIX message"));
    int banners = 0;
    for (const QByteArray &page : pageTexts)
        banners += page.count(" message\n");
    EXPECT_EQ(banners, 13);
    const QByteArray lastLine = text.trimmed().split('\n').last().trimmed();
    EXPECT_TRUE(pageTexts[pages - 1].contains(lastLine)) << "the last line is printed, on the last page";

    // A target that cannot be written: an error, nothing half written.
    run = rvfutil({"print", demo("demo.prj"), "--pdf", dir.filePath("missing/dir/x.pdf")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing/dir/x.pdf")));
}

TEST(Rvfutil, BuildAndInspectAnImage)
{
    QTemporaryDir dir;
    test::copyDemoProject(dir.path());
    CliRun run = rvfutil({"build", dir.filePath("demo.prj")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, dir.filePath("demo.img").toLocal8Bit() + "\n");
    EXPECT_TRUE(QFile::exists(dir.filePath("demo.cmp")));

    run = rvfutil({"inspect", dir.filePath("demo.img"), "--extract", dir.filePath("out")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject result = json(run);
    const QJsonArray messages = result["messages"].toArray();
    ASSERT_EQ(messages.size(), 13);
    EXPECT_EQ(messages[0].toObject()["sentenceHead"].toString(), "$FIX,");
    EXPECT_EQ(messages[0].toObject()["parameters"].toArray()[1].toObject()["identifier"].toString(), "LAT");
    EXPECT_EQ(result["packHeader"].toObject()["messageFileSize"].toInt(), QFileInfo(demo("demo.mdf")).size());
    for (const char *name : {"demo.mdf", "demo.rdf", "demo.kel"})
        EXPECT_EQ(test::readBytes(dir.filePath(QString("out/") + name).toStdString()),
                  test::readBytes(demo(name).toStdString()))
            << name;

    // A damaged image is an error, not a crash.
    QFile image(dir.filePath("demo.img"));
    ASSERT_TRUE(image.open(QIODevice::ReadWrite));
    image.resize(image.size() - 7);
    image.close();
    run = rvfutil({"inspect", dir.filePath("demo.img")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.startsWith("rvfutil: '" + dir.filePath("demo.img").toLocal8Bit() + "' is not a valid image: "))
        << run.err.toStdString();

    // A parameter without data: no image, exit status 1.
    QFile mdf(dir.filePath("demo.mdf"));
    ASSERT_TRUE(mdf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mdf.write("Command:\r\nABC\r\nSetting parameters:\r\nNOPE\r\n");
    mdf.close();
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
    receiver.start(QStringLiteral(RVF_SIM_PATH), {"--pty", "--store", dir.filePath("stored.img")});
    ASSERT_TRUE(receiver.waitForStarted(5000));
    ASSERT_TRUE(receiver.waitForReadyRead(5000));
    const QString pty = QString::fromLocal8Bit(receiver.readLine()).trimmed();
    qputenv("RVF_EXTRA_PORTS", pty.toLocal8Bit());

    CliRun run = rvfutil({"ports"});
    EXPECT_TRUE(run.out.split('\n').contains(pty.toLocal8Bit()));

    run = rvfutil({"upload", dir.filePath("demo.prj"), "--port", pty});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.endsWith("message: Loading successfully complete.\n")) << run.err.toStdString();

    // A project name taken by a directory: refused, and none of the four
    // files is written.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("taken.prj")));
    run = rvfutil({"download", "--port", pty, "--out", dir.filePath("taken.prj")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains("message: File writing error.")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("taken.mdf")));
    // The directory of --out is made when it does not exist yet.
    run = rvfutil({"download", "--port", pty, "--out", dir.filePath("back/copy.prj")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const char *extension : {".mdf", ".rdf", ".kel"})
        EXPECT_EQ(test::readBytes(dir.filePath(QString("back/copy") + extension).toStdString()),
                  test::readBytes(demo((std::string("demo") + extension).c_str()).toStdString()))
            << extension;

    run = rvfutil({"upload", dir.filePath("demo.prj"), "--port", "/dev/not-a-port"});
    EXPECT_EQ(run.exitCode, 2);
    run = rvfutil({"download", "--port", pty});
    EXPECT_EQ(run.exitCode, 2);

    receiver.terminate();
    receiver.waitForFinished(5000);
    qunsetenv("RVF_EXTRA_PORTS");
}

namespace {

// Root reads and writes whatever the permissions say. Where setpriv is
// there, the cases about permissions run as the unprivileged user "nobody";
// without it they are skipped. Empty: run as we are.
QString dropPrivileges()
{
    if (::geteuid() != 0)
        return {};
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    return setpriv.isEmpty() ? QString() : setpriv + " --reuid=65534 --regid=65534 --clear-groups ";
}

// Whether permissions can keep rvfutil from a file here.
bool permissionsCanRefuse() { return ::geteuid() != 0 || !dropPrivileges().isEmpty(); }

// Runs rvfutil with arguments given as raw bytes (a file name need not be
// UTF-8), through the environment, which carries bytes as they are.
CliRun rvfutilBytes(const QList<QByteArray> &arguments, bool unprivileged = false)
{
    QString script = QStringLiteral("exec ") + (unprivileged ? dropPrivileges() : QString()) + "\"$0\"";
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        qputenv(("RVF_TEST_ARG" + QByteArray::number(i)).constData(), arguments[i]);
        script += QStringLiteral(" \"$RVF_TEST_ARG%1\"").arg(i);
    }
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {"-c", script, QStringLiteral(RVFUTIL_PATH)});
    // A few seconds at most: a FIFO or a device must never make it wait.
    const bool finished = process.waitForFinished(20000);
    EXPECT_TRUE(finished) << arguments.join(' ').toStdString();
    if (!finished)
        process.kill(), process.waitForFinished();
    CliRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QByteArray bytesOf(const QString &path) { return QFile::encodeName(path); }

// The scratch directory and what is copied into it, open to the user whom
// the permission cases run as.
void openToOthers(const QString &dir)
{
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
    ASSERT_EQ(rvfutil({"build", dir + "/demo.prj"}).exitCode, 0);
    const QByteArray image = bytesOf(dir + "/demo.img");
    const QByteArray mdf = bytesOf(dir + "/demo.mdf"), rdf = bytesOf(dir + "/demo.rdf");

    ASSERT_TRUE(QDir(dir).mkdir("folder"));
    const QByteArray fifo = bytesOf(dir + "/fifo");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray dangling = bytesOf(dir + "/dangling");
    ASSERT_EQ(::symlink("gone", dangling.constData()), 0);
    const QByteArray locked = bytesOf(dir + "/locked.mdf");
    ASSERT_TRUE(QFile::copy(demo("demo.mdf"), QString::fromLocal8Bit(locked)));
    openToOthers(dir);
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);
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
    };
    for (const Kind &kind : kinds) {
        const bool permissionCase = kind.path == locked;
        if (permissionCase && !permissionsCanRefuse()) {
            std::printf("[ SKIPPED  ] %s: permissions cannot keep this user from a file\n", kind.what);
            continue;
        }
        const bool latinName = kind.path == latin;
        for (const Reader &reader : readers) {
            QList<QByteArray> arguments = reader.arguments;
            arguments.replace(arguments.indexOf("@"), kind.path);
            const CliRun run = rvfutilBytes(arguments, permissionCase);
            const std::string context = std::string(kind.what) + ": " + arguments.join(' ').toStdString();
            EXPECT_EQ(run.exitCode, 2) << context;
            EXPECT_TRUE(run.err.contains(latinName ? "rvfutil: argument " : reader.error))
                << context << "\n" << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(kind.reason) || QByteArray(reader.error).startsWith("message:"))
                << context << "\n" << run.err.toStdString();
            EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(out))) << context;
        }
    }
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
    ASSERT_EQ(::symlink("fifo", fifoLink.constData()), 0);
    const QByteArray dangling = bytesOf(dir + "/dangling");
    ASSERT_EQ(::symlink("made-through-link.mdf", dangling.constData()), 0);
    ASSERT_TRUE(QDir(dir).mkdir("readonly"));
    openToOthers(dir);
    ASSERT_TRUE(QFile::setPermissions(dir + "/readonly", QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                             QFileDevice::ReadOther | QFileDevice::ExeOther));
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
        const CliRun run = rvfutilBytes(c.arguments, std::string_view(c.what) == "read-only directory");
        const std::string context = std::string(c.what) + ": " + c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << context << "\n" << run.err.toStdString();
        if (c.exitCode == 2) {
            EXPECT_TRUE(run.err.contains(c.error)) << context << "\n" << run.err.toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo(dir + "/folder").isDir());
    EXPECT_FALSE(QFileInfo(QString::fromLocal8Bit(fifo)).isFile());
    EXPECT_EQ(test::readBytes(dir.toStdString() + "/made-through-link.mdf"), test::readBytes(mdf.toStdString()));
    EXPECT_EQ(test::readBytes(dir.toStdString() + "/out file.mdf"), test::readBytes(mdf.toStdString()));
    EXPECT_TRUE(QFile::exists(dir + "/new dir/x/demo.mdf"));
    EXPECT_FALSE(QFile::exists(dir + "/readonly/out.mdf") && permissionsHold);
}
