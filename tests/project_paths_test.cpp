// Paths, the project file's INI entries and the recent-projects list.

#include "PathRules.h"
#include "PrivateProfile.h"
#include "RecentProjects.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rvf;

TEST(PathRules, RelativePathAsOnWindows)
{
    struct Case {
        QString base, target, expected;
    };
    // With PathCase::Insensitive, the result takes its case from the lowered paths ("R1.RDF"
    // becomes "r1.rdf") and always uses "\\". Mixed or doubled separators in the base count as
    // one. A target on another drive, and any target when the base is empty, come back unchanged.
    // An empty target gives an empty result.
    const std::vector<Case> cases = {
        {"C:\\Proj\\", "c:\\proj\\data\\R1.RDF", "data\\r1.rdf"},
        {"c:\\proj\\a", "c:\\proj\\b\\x.rdf", "..\\b\\x.rdf"},
        {"c:\\p\\", "d:\\x.rdf", "d:\\x.rdf"},
        {"c:/p//q/", "c:\\p\\q\\x.rdf", "x.rdf"},
        {"c:\\p\\q\\", "c:\\p\\r\\s\\x.rdf", "..\\r\\s\\x.rdf"},
        {"c:\\a\\b\\c\\", "c:\\x.rdf", "..\\..\\..\\x.rdf"},
        {"c:\\p\\", "", ""},
        {"", "C:/Data/X.rdf", "C:/Data/X.rdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(relativePath(c.base, c.target, PathCase::Insensitive), c.expected)
            << c.base.toStdString() << " | " << c.target.toStdString();
}

TEST(PathRules, RelativePathKeepsCaseOnCaseSensitiveSystems)
{
    // With PathCase::Sensitive the case is kept, so "proj" and "Proj" are different folders and
    // the path climbs one level. The result still uses "\\" even though both inputs use "/".
    EXPECT_EQ(relativePath("/home/u/Proj/", "/home/u/Proj/Data/R1.RDF", PathCase::Sensitive), "Data\\R1.RDF");
    EXPECT_EQ(relativePath("/home/u/proj/", "/home/u/Proj/r.rdf", PathCase::Sensitive), "..\\Proj\\r.rdf");
    EXPECT_EQ(relativePath("/a/b/", "/c/d.rdf", PathCase::Sensitive), "..\\..\\c\\d.rdf");
}

TEST(PathRules, AbsolutePathTitlesFileAndNames)
{
    // The relative part is appended to the base as it stands, with ".." left in place. A target
    // with a drive letter or a leading "/" is already absolute and is returned unchanged.
    EXPECT_EQ(absolutePath("c:\\proj\\", "..\\data\\r.rdf"), "c:\\proj\\..\\data\\r.rdf");
    EXPECT_EQ(absolutePath("c:\\proj\\", "d:\\r.rdf"), "d:\\r.rdf");
    EXPECT_EQ(absolutePath("/home/p/", "/opt/r.rdf"), "/opt/r.rdf");
    EXPECT_EQ(absolutePath("/home/p/", "r.rdf"), "/home/p/r.rdf");

    // Only the last extension of the file name gives way to ".kel", so "rx.r2.rdf" keeps "rx.r2".
    EXPECT_EQ(titlesFilePath("c:\\p\\rx.r2.rdf"), "c:\\p\\rx.r2.kel");
    EXPECT_EQ(titlesFilePath("rxdata"), ".kel");
    // Always beside the data file: a dot in a folder's name is no extension.
    EXPECT_EQ(titlesFilePath("/p/v1.2/rxdata"), "/p/v1.2/.kel");
    EXPECT_EQ(titlesFilePath("c:\\v1.2\\rx.rdf"), "c:\\v1.2\\rx.kel");

    // directoryOf keeps the trailing separator and gives "" for a bare name. fileTitle drops the
    // folder and only the last extension.
    EXPECT_EQ(directoryOf("c:\\p\\x.prj"), "c:\\p\\");
    EXPECT_EQ(directoryOf("/p/q/x.prj"), "/p/q/");
    EXPECT_EQ(directoryOf("x.prj"), "");
    EXPECT_EQ(fileTitle("/p/q/my.proj.prj"), "my.proj");
}

TEST(PathRules, DefaultExtensionOnlyForNamesWithoutOne)
{
    // Any extension the user typed stops ".prj" being added, whatever its case or kind. A dot in a
    // folder name does not count, and a path ending in a separator is left alone.
    const std::pair<QString, QString> cases[] = {
        {"/p/dl", "/p/dl.prj"},
        {"c:\\p.d\\dl", "c:\\p.d\\dl.prj"}, // a dot in the folder is not the name's
        {"/p.d/dl", "/p.d/dl.prj"},
        {"/p/.dl", "/p/.dl.prj"},                // a leading dot starts no extension
        {"/p/dl.prj", "/p/dl.prj"},
        {"/p/dl.PRJ", "/p/dl.PRJ"},
        {"/p/dl.txt", "/p/dl.txt"},
        {"/p/", "/p/"},
    };
    for (const auto &[typed, expected] : cases)
        EXPECT_EQ(withDefaultExtension(typed, "prj"), expected) << typed.toStdString();
}

TEST(PathRules, StoredWindowsPathsFindTheirFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Data/Sub"));
    QFile file(dir.filePath("Data/Sub/RX.rdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString projectDir = dir.path() + "/proj/";
    ASSERT_TRUE(QDir().mkpath(projectDir));

#ifndef Q_OS_WIN
    // On this system each stored component is matched without regard to case against what exists,
    // so both spellings resolve to the file's real name, "Data/Sub/RX.rdf".
    const QString found = dir.filePath("Data/Sub/RX.rdf");
    EXPECT_EQ(QDir::cleanPath(resolvePath(absolutePath(projectDir, "..\\data\\SUB\\rx.RDF"))), found);
    EXPECT_EQ(QDir::cleanPath(resolvePath(absolutePath(projectDir, "..\\Data\\Sub\\RX.rdf"))), found);
    // Not there in any case: the path as written, with "/" separators.
    EXPECT_EQ(resolvePath(projectDir + "..\\nothing\\x.rdf"), projectDir + "../nothing/x.rdf");
#endif
}

TEST(PrivateProfile, ReadsLikeThePlatform)
{
    // Section and key names match without regard to case, and spaces around the key and value are
    // trimmed. The quotes around "x.rdf" are removed, and lines starting with ";" are skipped. An
    // empty value reads as "", while a missing section or key reads as std::nullopt.
    const QByteArray ini = "; comment\r\n[mdf file]\r\n  FILENAME =  a b.mdf  \r\nOther=1\r\n"
                           "[DATA File]\r\n;Filename=commented\r\nFilename=\"x.rdf\"\r\n[Empty]\r\nFilename=\r\n";
    EXPECT_EQ(PrivateProfile::readFrom(ini, "MDF File", "Filename"), QByteArray("a b.mdf"));
    EXPECT_EQ(PrivateProfile::readFrom(ini, "DATA File", "Filename"), QByteArray("x.rdf"));
    EXPECT_EQ(PrivateProfile::readFrom(ini, "Empty", "Filename"), QByteArray(""));
    EXPECT_EQ(PrivateProfile::readFrom(ini, "Missing", "Filename"), std::nullopt);
    EXPECT_EQ(PrivateProfile::readFrom(ini, "MDF File", "Missing"), std::nullopt);
}

TEST(PrivateProfile, WritingKeepsEveryOtherByte)
{
    struct Case {
        const char *what;
        QByteArray before, section, value, after;
    };
    // Only the key's own line is rewritten, always as "Filename=". The key's case, its spaces, the
    // comments and the other sections stay byte for byte. A new key goes after the section's last
    // non-empty line and ends in "\r\n", even in a file that uses "\n". A last line without a full
    // line end first gets its missing "\r\n" or "\n".
    const std::vector<Case> cases = {
        {"new file", "", "MDF File", "p.mdf", "[MDF File]\r\nFilename=p.mdf\r\n"},
        {"replaces the value only",
         "; keep me\r\n[Mdf File]\r\nfilename = old.mdf\r\nX=1\r\n\r\n[Other]\r\nA=b\r\n", "MDF File", "new.mdf",
         "; keep me\r\n[Mdf File]\r\nFilename=new.mdf\r\nX=1\r\n\r\n[Other]\r\nA=b\r\n"},
        {"adds a key after the section's last line",
         "[DATA File]\nX=1\n\n[Other]\nA=b", "DATA File", "d.rdf", "[DATA File]\nX=1\nFilename=d.rdf\r\n\n[Other]\nA=b"},
        {"appends a section", "[Other]\r\nA=b", "DATA File", "d.rdf", "[Other]\r\nA=b\r\n[DATA File]\r\nFilename=d.rdf\r\n"},
        {"section at the end without line end", "[DATA File]", "DATA File", "d", "[DATA File]\r\nFilename=d\r\n"},
        {"a bare CR at the end gets its LF before the new key", "[MDF File\r", "MDF File", "m",
         "[MDF File\r\nFilename=m\r\n"},
        {"a bare CR at the end gets its LF before the new section", "[Other]\r\nA=b\r", "DATA File", "d",
         "[Other]\r\nA=b\r\n[DATA File]\r\nFilename=d\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrivateProfile::writeTo(c.before, c.section, "Filename", c.value), c.after) << c.what;
}

TEST(PrivateProfile, LongValuesRoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.prj");
    // This value is more than 400 bytes long, and it must come back whole from both the read and
    // the raw file bytes.
    const QByteArray longValue = "..\\" + QByteArray(400, 'd') + "\\x.rdf";
    ASSERT_TRUE(PrivateProfile::write(path, "MDF File", "Filename", "p.mdf"));
    ASSERT_TRUE(PrivateProfile::write(path, "DATA File", "Filename", longValue));
    EXPECT_EQ(PrivateProfile::read(path, "DATA File", "Filename"), longValue);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "[MDF File]\r\nFilename=p.mdf\r\n[DATA File]\r\nFilename=" + longValue + "\r\n");
    // A missing folder is not created, and the write reports false.
    EXPECT_FALSE(PrivateProfile::write(dir.filePath("no/such/dir/p.prj"), "MDF File", "Filename", "x"));
}

TEST(RecentProjects, MostRecentFirstAtMostFive)
{
    RecentProjects recent;
    // A path that is added again moves to the front instead of being listed twice. The list goes
    // 1; 2,1; 3,2,1; 1,3,2; then 4, 5 and 6 push 2 off the end, because at most five are kept.
    for (const char *path : {"/p/1.prj", "/p/2.prj", "/p/3.prj", "/p/1.prj", "/p/4.prj", "/p/5.prj", "/p/6.prj"})
        recent.add(path);
    EXPECT_EQ(recent.paths(), (QStringList{"/p/6.prj", "/p/5.prj", "/p/4.prj", "/p/1.prj", "/p/3.prj"}));

    QTemporaryDir dir;
    {
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        recent.save(settings);
        // The entries are saved under "Recent File List" as the keys "1." to "5.", most recent
        // first.
        EXPECT_EQ(settings.value("Recent File List/1.").toString(), "/p/6.prj");
        EXPECT_EQ(settings.value("Recent File List/5.").toString(), "/p/3.prj");
    }
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    RecentProjects loaded;
    loaded.load(settings);
    EXPECT_EQ(loaded.paths(), recent.paths());
}

TEST(RecentProjects, DisplayTextIsNumberedAndShort)
{
    struct Case {
        QString path, expected;
    };
    // Each result is at most 30 characters long. Long paths keep their root and the last folders
    // around "...". A file name that alone is too long keeps 27 characters followed by "...".
    const std::vector<Case> cases = {
        {"/p/demo.prj", "/p/demo.prj"},
        {"/home/someone/projects/receivers/alpha/demo.prj", "/.../receivers/alpha/demo.prj"},
        {"C:\\Users\\someone\\Documents\\Receivers\\demo.prj", "C:\\...\\Receivers\\demo.prj"},
        {"/x/a-very-long-project-file-name-indeed.prj", "a-very-long-project-file-na..."},
    };
    for (const Case &c : cases) {
        const QString shortened = RecentProjects::shortened(c.path);
        EXPECT_EQ(shortened, c.expected) << c.path.toStdString();
        EXPECT_LE(shortened.size(), 30);
    }
    // The number is the mnemonic; an "&" of the path is shown, not taken for one.
    RecentProjects recent;
    recent.add("/p/demo.prj");
    recent.add("/p/R&D/a&&b.prj");
    // Each "&" of the path is doubled, so "R&D" shows "R&&D" and "a&&b" shows "a&&&&b". Only the
    // "&1" prefix stays a single "&".
    EXPECT_EQ(recent.displayText(0), "&1 /p/R&&D/a&&&&b.prj");
    EXPECT_EQ(recent.displayText(1), "&2 /p/demo.prj");
}
