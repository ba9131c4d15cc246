// rvfutil as scripts use it: run the real program, read its output.

#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_EQ(run.err, "message: Some parameters have no data ID, see \"Warning window\" for detatils.\n");

    // No data file: the question is answered Cancel and the project does not open.
    QFile::remove(dir.filePath("demo.rdf"));
    run = rvfutil({"check", dir.filePath("demo.prj")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "File opening error : " + dir.filePath("demo.rdf").toLocal8Bit() + "\n");
    EXPECT_TRUE(run.err.startsWith("message: Can't find data file " + dir.filePath("demo.rdf").toLocal8Bit() +
                                   ".\n Attach new file?\nrvfutil: "))
        << run.err.toStdString();
}

TEST(Rvfutil, BuildAndInspectAnImage)
{
    QTemporaryDir dir;
    for (const char *name : {"demo.prj", "demo.mdf", "demo.rdf", "demo.kel"})
        ASSERT_TRUE(QFile::copy(demo(name), dir.filePath(name)));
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
    for (const char *name : {"demo.prj", "demo.mdf", "demo.rdf", "demo.kel"})
        ASSERT_TRUE(QFile::copy(demo(name), dir.filePath(name)));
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
