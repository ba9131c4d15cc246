#pragma once
// The links through which rvfutil drives a project: questions are answered
// without asking ("Cancel" where the question has it, else "No", else "OK"),
// every message-box text goes to standard error as "message: TEXT", and
// choosers and dialogs are cancelled.

#include "CoreLinks.h"
#include "HeadlessLinks.h"
#include "Prompter.h"

namespace rvf::cli {

class UnattendedPrompter : public Prompter {
public:
    Button ask(const QString &text, ButtonSet buttons) override;
    // A save chooser titled `saveTitle` gets `savePath`; every other chooser is cancelled.
    std::optional<QString> chooseFile(const FileChooser &chooser) override;
    std::optional<QString> askNewTitle(const QString &prompt, const QString &, const TitleValidator &) override;
    // The port settings dialog takes the port and rate given on the command
    // line (when the port is available, or a network address), else it is
    // cancelled.
    std::optional<PortChoice> choosePort(const QStringList &ports, const QString &, const QStringList &rates,
                                         const QString &) override;
    // A network address given on the command line needs no serial port.
    bool offersNetworkPorts() const override;
    void openLoadingNotice(const QString &text) override;

    std::optional<PortChoice> portChoice;
    QString saveTitle;
    QString savePath;
};

using rvf::NoClipboard;
using rvf::NoEditor;
using rvf::NoFrame;

// Shows the transfer status on standard error: one line per change, or a
// line rewritten in place on a terminal.
class StatusLine : public NoFrame {
public:
    void setStatusText(const QString &text) override;
    void finish();

private:
    QString last_;
    bool open_ = false;
};

} // namespace rvf::cli
