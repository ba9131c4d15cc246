/*
 * Answers a project's prompts without a user. Each question and notice is echoed to standard error
 * as "message: TEXT", and questions take unattendedAnswer's pick from the offered buttons. Only
 * the save chooser and the port dialog get answers, taken from fields set beforehand. The status
 * line skips repeats and rewrites one line in place on a terminal.
 */
#include "Unattended.h"

#include "CliCommon.h"
#include "Link.h"

#include <cstdio>
#include <unistd.h>

namespace rvf::cli {

Button UnattendedPrompter::ask(const QString &text, ButtonSet buttons)
{
    writeErr("message: " + text.toLocal8Bit() + "\n");
    return unattendedAnswer(buttons);
}

std::optional<QString> UnattendedPrompter::askNewTitle(const QString &prompt, const QString &, const TitleValidator &)
{
    writeErr("message: " + prompt.toLocal8Bit() + "\n");
    return std::nullopt;
}

std::optional<QString> UnattendedPrompter::chooseFile(const FileChooser &chooser)
{
    // An empty saveTitle matches no chooser.
    if (chooser.kind == FileChooser::Kind::Save && !saveTitle.isEmpty() && chooser.title == saveTitle)
        return savePath;
    return std::nullopt;
}

std::optional<Prompter::PortChoice> UnattendedPrompter::choosePort(const QStringList &ports, const QString &,
                                                                   const QStringList &rates, const QString &)
{
    if (!portChoice)
        return std::nullopt;
    // A network address skips the serial port list. Either failure below is reported and cancels
    // the dialog.
    if (!isNetworkPort(portChoice->port) && !ports.contains(portChoice->port)) {
        writeErr("rvfutil: the port " + portChoice->port.toLocal8Bit() + " is not available ('rvfutil ports' lists them)\n");
        return std::nullopt;
    }
    if (!rates.contains(portChoice->baudRate)) {
        writeErr("rvfutil: the rate " + portChoice->baudRate.toLocal8Bit() + " is not offered (" +
                 rates.join(QLatin1Char(' ')).toLocal8Bit() + ")\n");
        return std::nullopt;
    }
    return portChoice;
}

bool UnattendedPrompter::offersNetworkPorts() const { return portChoice && isNetworkPort(portChoice->port); }

void UnattendedPrompter::openLoadingNotice(const QString &text) { writeErr("message: " + text.toLocal8Bit() + "\n"); }

void StatusLine::setStatusText(const QString &text)
{
    // Repeated and empty texts are ignored, so a percentage that has not moved prints nothing.
    if (text == last_ || text.isEmpty())
        return;
    last_ = text;
    if (isatty(fileno(stderr))) {
        // The carriage return goes back to column one and the escape sequence erases the rest of
        // the line. open_ tells finish that the line still needs ending.
        writeErr("\r" + text.toLocal8Bit() + "\x1b[K");
        open_ = true;
    } else {
        writeErr(text.toLocal8Bit() + "\n");
    }
}

void StatusLine::finish()
{
    if (open_)
        writeErr("\n");
    open_ = false;
}

} // namespace rvf::cli
