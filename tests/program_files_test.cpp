// Where the upload finds the receiver's files: beside the program in a build
// tree, copied from share/rvf-utility into the user's cache when installed.

#include "ProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace rvf;

namespace {

// Each of transferFileNames() is written into `dir` as `contents` followed by the file's own name,
// for example "data:" + "Fld_usd.bin" gives "data:Fld_usd.bin", so a later read shows both which
// folder a copy came from and which file it is.
void put(const QString &dir, const QByteArray &contents)
{
    QDir().mkpath(dir);
    for (const QString &name : transferFileNames()) {
        QFile file(QDir(dir).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents + name.toLatin1());
    }
}

QByteArray read(const QString &path)
{
    QFile file(path);
    // An unreadable file reads as "<missing>" rather than as empty bytes, so it can never match an
    // expected "prefix:name" text.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(ProgramFilesTest, TheFolderThatHoldsTheFilesAndTakesTheWorkingCopy)
{
    enum Where { Program, Work };
    struct Case {
        const char *name;
        bool besideProgram;
        bool inData;
        bool programReadOnly;
        Where expected;
    };
    // Each case sets up a program folder, a data folder and a read-only flag, and names the folder
    // the lookup must return. The third case has no data copy, so the work copy can only come from
    // the program folder.
    const Case cases[] = {
        {"build tree: beside the program", true, true, false, Program},
        {"installed: copied from the data folder", false, true, false, Work},
        {"beside a program folder that cannot be written", true, false, true, Work},
        {"nowhere: the program folder, whose upload reports the file", false, false, false, Program},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        const QString program = root.filePath("bin");
        const QString data = root.filePath("share/rvf-utility");
        const QString work = root.filePath("cache/rvf-utility");
        QDir().mkpath(program);
        if (c.besideProgram)
            put(program, "program:");
        if (c.inData)
            put(data, "data:");
        if (c.programReadOnly)
            QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        // When the permission change did not hold, the folder is made writable again and the case
        // is skipped, because a read-only program folder cannot be set up.
        if (c.programReadOnly && QFileInfo(program).isWritable()) {
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            continue; // run as root: every folder can be written
        }

        // The first candidate data folder, "empty", is never created, so a source can only be
        // found in the second one.
        const QString chosen = transferFilesDir(program, {root.filePath("empty"), data}, work);
        // Write permission is restored straight after the call and before any check, so the
        // temporary tree can still be removed.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        const QString expected = c.expected == Program ? program : work;
        EXPECT_EQ(chosen, expected);
        if (c.expected == Work) {
            const QByteArray from = c.besideProgram ? "program:" : "data:";
            for (const QString &name : transferFileNames())
                EXPECT_EQ(read(QDir(work).filePath(name)), from + name.toLatin1());
        }
    }
}

TEST(ProgramFilesTest, AStaleCopyIsReplacedAndAMissingDataFileLeavesTheOthersAlone)
{
    QTemporaryDir root;
    const QString program = root.filePath("bin");
    const QString data = root.filePath("share/rvf-utility");
    const QString work = root.filePath("cache/rvf-utility");
    QDir().mkpath(program);
    // The work folder starts with "old:" copies and the data folder holds "new:" ones, so the
    // check below proves that the existing copies were overwritten.
    put(work, "old:");
    put(data, "new:");
    EXPECT_EQ(transferFilesDir(program, {data}, work), work);
    EXPECT_EQ(read(work + "/Fld_usd.bin"), "new:Fld_usd.bin");

    // A data folder with one of the two files is no source: nothing is copied.
    QFile::remove(data + "/tmp_image.bin");
    // Now "data" holds only Fld_usd.bin and "other" holds only tmp_image.bin, so neither folder
    // has both files. The program folder is returned and the earlier work copy is left as it was.
    put(root.filePath("other"), "other:");
    QFile::remove(root.filePath("other") + "/Fld_usd.bin");
    EXPECT_EQ(transferFilesDir(program, {data, root.filePath("other")}, work), program);
    EXPECT_EQ(read(work + "/Fld_usd.bin"), "new:Fld_usd.bin");
}
