#pragma once
// How the core talks to the user. The desktop answers with message boxes,
// file choosers and the new title dialog; rvfutil answers without asking;
// tests answer from a script.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace rvf {

enum class Button { Ok, Cancel, Yes, No };
enum class ButtonSet { Ok, OkCancel, YesNo, YesNoCancel };

struct FileChooser {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString title;
    QList<QPair<QString, QString>> filters; // label, pattern
    QString defaultExtension;
    bool mustExist = false;         // open choosers
    bool confirmOverwrite = false;  // save choosers
    QString folder;                 // where the chooser starts; empty: where the platform likes
};

// A reason the new title dialog refuses a title: the message box it shows
// before it lets the user try again.
struct TitleProblem {
    QString text;
    ButtonSet buttons = ButtonSet::Ok;
};
using TitleValidator = std::function<std::optional<TitleProblem>(const QString &title)>;

// How a question is answered when nobody is asked: "Cancel" where the
// question has it, else "No", else "OK".
inline Button unattendedAnswer(ButtonSet buttons)
{
    switch (buttons) {
    case ButtonSet::OkCancel:
    case ButtonSet::YesNoCancel:
        return Button::Cancel;
    case ButtonSet::YesNo:
        return Button::No;
    case ButtonSet::Ok:
        break;
    }
    return Button::Ok;
}

class Prompter {
public:
    virtual ~Prompter() = default;

    // A message box with the given buttons; returns the button chosen.
    virtual Button ask(const QString &text, ButtonSet buttons) = 0;
    void notify(const QString &text) { ask(text, ButtonSet::Ok); }

    // A file chooser; nullopt when the user cancels.
    virtual std::optional<QString> chooseFile(const FileChooser &chooser) = 0;

    // The new title dialog: shows `prompt` and the preset `title` (the field
    // forces capitals). On OK the typed title is checked with `validate`; a
    // problem is shown and the dialog stays open. Returns the accepted title,
    // in capitals, or nullopt on Cancel.
    virtual std::optional<QString> askNewTitle(const QString &prompt, const QString &title,
                                               const TitleValidator &validate) = 0;

    // The port settings dialog: the available ports and rates with the
    // preselected entries; returns the chosen port and rate texts, or nullopt
    // on Cancel.
    struct PortChoice {
        QString port;
        QString baudRate;
    };
    virtual std::optional<PortChoice> choosePort(const QStringList &ports, const QString &port,
                                                 const QStringList &baudRates, const QString &baudRate)
    {
        (void)ports, (void)port, (void)baudRates, (void)baudRate;
        return std::nullopt;
    }
    // Whether the dialog can also take a network address (tcp://HOST:PORT),
    // which needs no serial port: then it is shown even when the system has
    // none.
    virtual bool offersNetworkPorts() const { return false; }

    // The notice shown while an upload runs; the end of the upload closes it.
    virtual void openLoadingNotice(const QString &text) { (void)text; }
    virtual void closeLoadingNotice() {}
};

} // namespace rvf
