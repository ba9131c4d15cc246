#pragma once
// Small helpers shared by the rvfutil commands.

#include "ErrorReport.h"

#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rvf {
class MessageDef;
class Project;
}

namespace rvf::cli {

class UnattendedPrompter;

void writeOut(const QByteArray &bytes);
void writeOut(const std::string &bytes);
void writeErr(const QByteArray &bytes);

// "rvfutil: TEXT" on standard error.
void failUsage(const QString &text);

// Parses a command's arguments with the given positional names (the last
// `optional` of them may be left out); prints help (and returns ExitOk) or an
// error (ExitBadInput) and returns that code, or nullopt when the command
// should go on.
std::optional<int> parseCommandLine(QCommandLineParser &parser, const QStringList &arguments,
                                    const QString &description,
                                    const std::vector<std::pair<QString, QString>> &positionals,
                                    std::size_t optional = 0);

// The positional argument of the commands that take a project file.
const std::vector<std::pair<QString, QString>> &projectArgument();

// Opens the project as File > Open does, without a window, and hands it to
// `work`, whose result is the exit code. A project that does not open prints
// its warning lines to standard error and gives ExitBadInput.
int openProjectFor(const QString &path,
                   const std::function<int(Project &, UnattendedPrompter &, WarningLog &)> &work);

// The messages named by --message, in that order, or nullopt (and the line
// on standard error) when one is not in the project.
std::optional<std::vector<const MessageDef *>> namedMessages(const Project &project, const QStringList &titles);

// Makes `dir` and its parents when missing; false, and the line on standard
// error, when it cannot be made.
bool makeDirectory(const QString &dir);

// The port and rate of the commands that talk to the receiver.
QCommandLineOption portOption();
QCommandLineOption baudOption();
// The port given with --port, or nullopt (and the line on standard error)
// when there is none or it is a network address not written as one.
std::optional<QString> portFrom(const QCommandLineParser &parser);

// A path as given on the command line, as the bytes the file system uses.
std::string nativePath(const QString &path);

// Every warning line, each ended by a line feed.
QByteArray warningLines(const WarningLog &log);

} // namespace rvf::cli
