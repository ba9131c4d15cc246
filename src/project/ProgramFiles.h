#pragma once
// Where the upload finds the receiver's files (Fld_usd.bin, tmp_image.bin)
// and writes its working copy tmp.bin. In a build tree they lie beside the
// programs; an installed program finds them in share/rvf-utility, which it
// must not write to, so it works on copies in the user's cache folder.

#include <QString>
#include <QStringList>

namespace rvf {

// The files that must be there for an upload.
QStringList transferFileNames();

// The folder to hand to the transfers as their program folder:
// - `programDir` itself when it holds the files and can be written to;
// - otherwise `workDir`, after the files found in `programDir` or else in
//   the first of `dataDirs` that holds them all have been copied there (an
//   up-to-date copy is left alone);
// - `programDir` when no folder holds them, so that the upload reports the
//   missing file as it always has.
QString transferFilesDir(const QString &programDir, const QStringList &dataDirs, const QString &workDir);

// The same for the running program: its own folder, then ../share/rvf-utility
// beside it, then rvf-utility in the system's data folders; copies go to
// rvf-utility in the user's cache folder.
QString transferFilesDir();

} // namespace rvf
