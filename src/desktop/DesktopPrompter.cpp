/*
 * Implements the Prompter with Qt widgets. Each question becomes a QMessageBox or a QFileDialog,
 * built by a static factory and run modally over the main window, or over the active window when
 * no main window is set. The factories `messageBox` and `fileDialog` are public and static, so a
 * box or dialog can be built and read apart from `ask` and `chooseFile`. `answerOf` maps the
 * clicked standard button back to the Prompter's Button. The loading notice is the one window that
 * does not block: a guarded pointer holds it, each new open replaces it, and destruction closes
 * it.
 */
#include "DesktopPrompter.h"

#include "NewTitleDialog.h"
#include "PortSettingsDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace rvf {

namespace {

// Pairs the Qt standard button a box shows with the Prompter answer it stands for. `buttonsOf`
// lists them in the order they are added, and the first one becomes the default.
struct BoxButton {
    QMessageBox::StandardButton box;
    Button answer;
};

// Each ButtonSet maps to its buttons. The return after the switch covers a value outside the enum
// and falls back to a single OK.
QList<BoxButton> buttonsOf(ButtonSet set)
{
    switch (set) {
    case ButtonSet::Ok:
        return {{QMessageBox::Ok, Button::Ok}};
    case ButtonSet::OkCancel:
        return {{QMessageBox::Ok, Button::Ok}, {QMessageBox::Cancel, Button::Cancel}};
    case ButtonSet::YesNo:
        return {{QMessageBox::Yes, Button::Yes}, {QMessageBox::No, Button::No}};
    case ButtonSet::YesNoCancel:
        return {{QMessageBox::Yes, Button::Yes}, {QMessageBox::No, Button::No}, {QMessageBox::Cancel, Button::Cancel}};
    }
    return {{QMessageBox::Ok, Button::Ok}};
}

// "*.prj" matches demo.prj and DEMO.PRJ alike, as on the system the project
// files come from.
QString anyCasePattern(const QString &pattern)
{
    // "*.*" becomes "*", because the bracketed form would still need a dot in the name and would
    // miss files without an extension.
    if (pattern == QLatin1String("*.*"))
        return QStringLiteral("*");
    QString out;
    for (QChar c : pattern) {
        // Only letters with distinct upper and lower forms get a bracket pair, so "*.prj" becomes
        // "*.[Pp][Rr][Jj]". Digits, dots and '*' pass through unchanged.
        if (c.isLetter() && c.toLower() != c.toUpper())
            out += QLatin1Char('[') + c.toUpper() + c.toLower() + QLatin1Char(']');
        else
            out += c;
    }
    return out;
}

} // namespace

DesktopPrompter::DesktopPrompter(QWidget *window) : window_(window) {}

// An open loading notice is closed together with its prompter, so it does not outlive the object
// that would close it.
DesktopPrompter::~DesktopPrompter() { closeLoadingNotice(); }

QWidget *DesktopPrompter::parentWidget() const
{
    // The window given at construction or by `setWindow` comes first. As a QPointer it reads null
    // once that widget is destroyed, and the box then falls back to the active window, which may
    // be none.
    if (window_)
        return window_;
    return QApplication::activeWindow();
}

std::unique_ptr<QMessageBox> DesktopPrompter::messageBox(const QString &text, ButtonSet buttons, QWidget *parent)
{
    // Yes/No sets are questions, OK/Cancel gets the warning icon, and a single OK gets the
    // information icon.
    const bool question = buttons == ButtonSet::YesNo || buttons == ButtonSet::YesNoCancel;
    auto box = std::make_unique<QMessageBox>(
        question ? QMessageBox::Question
                 : (buttons == ButtonSet::OkCancel ? QMessageBox::Warning : QMessageBox::Information),
        caption(), text, QMessageBox::NoButton, parent);
    // Plain text, so angle brackets or ampersands in names and messages are never read as
    // rich-text markup.
    box->setTextFormat(Qt::PlainText);
    const QList<BoxButton> list = buttonsOf(buttons);
    for (const BoxButton &button : list)
        box->addButton(button.box);
    // The first button of the set is the Enter default: OK or Yes.
    box->setDefaultButton(list.first().box);
    // Escape and the window's close button give the way out the box offers:
    // Cancel, else No, else OK.
    const Button escape = unattendedAnswer(buttons);
    for (const BoxButton &button : list)
        if (button.answer == escape)
            box->setEscapeButton(button.box);
    return box;
}

Button DesktopPrompter::answerOf(const QMessageBox &box, ButtonSet buttons)
{
    // When the clicked button matches nothing in the set, the answer is the same as the one Escape
    // gives.
    const QMessageBox::StandardButton chosen = box.standardButton(box.clickedButton());
    for (const BoxButton &button : buttonsOf(buttons))
        if (button.box == chosen)
            return button.answer;
    return unattendedAnswer(buttons);
}

Button DesktopPrompter::ask(const QString &text, ButtonSet buttons)
{
    // The box is destroyed on return, after its answer has been read.
    const std::unique_ptr<QMessageBox> box = messageBox(text, buttons, parentWidget());
    box->exec();
    return answerOf(*box, buttons);
}

std::unique_ptr<QFileDialog> DesktopPrompter::fileDialog(const FileChooser &chooser, QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, chooser.title);
    const bool save = chooser.kind == FileChooser::Kind::Save;
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts any name. Opening accepts a name that does not exist only when the chooser
    // does not require an existing file.
    dialog->setFileMode(save || !chooser.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The labels already name their patterns the way users know them.
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (const auto &[label, pattern] : chooser.filters)
        filters.append(label.trimmed() + QStringLiteral(" (") + anyCasePattern(pattern) + QLatin1Char(')'));
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(chooser.defaultExtension);
    if (!chooser.folder.isEmpty())
        dialog->setDirectory(chooser.folder);
    // Overwrite confirmation applies only to saving. The dialog asks unless the chooser turns it
    // off.
    if (save)
        dialog->setOption(QFileDialog::DontConfirmOverwrite, !chooser.confirmOverwrite);
    return dialog;
}

std::optional<QString> DesktopPrompter::chooseFile(const FileChooser &chooser)
{
    const std::unique_ptr<QFileDialog> dialog = fileDialog(chooser, parentWidget());
    // A cancelled dialog and an accepted dialog with no selection both give nullopt.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

std::optional<QString> DesktopPrompter::askNewTitle(const QString &prompt, const QString &title,
                                                    const TitleValidator &validate)
{
    NewTitleDialog dialog(*this, parentWidget());
    dialog.setPrompt(prompt);
    dialog.setTitle(title);
    dialog.setValidator(validate);
    // A rejected dialog gives nullopt. An accepted one gives the title the dialog holds at that
    // moment.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.title();
}

std::optional<Prompter::PortChoice> DesktopPrompter::choosePort(const QStringList &ports, const QString &port,
                                                                const QStringList &baudRates, const QString &baudRate)
{
    PortSettingsDialog dialog(parentWidget());
    dialog.setChoices(ports, port, baudRates, baudRate);
    // Only an accepted dialog yields a choice, made of the port and the baud rate picked in it.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return PortChoice{dialog.port(), dialog.baudRate()};
}

void DesktopPrompter::openLoadingNotice(const QString &text)
{
    // The upload goes on behind the notice; its end closes it. The notice is
    // modal for the window but does not block the caller, so progress keeps
    // reaching the status bar.
    closeLoadingNotice();
    // The notice has only an OK button, so a click closes it early, and a later close finds the
    // pointer already null.
    auto *notice = new QMessageBox(QMessageBox::Information, caption(), text, QMessageBox::Ok, parentWidget());
    notice->setTextFormat(Qt::PlainText);
    // Deleted on close, so the QPointer turns null whether the user or `closeLoadingNotice` closes
    // it.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal over its parent. Without a parent it blocks the whole application instead.
    notice->setWindowModality(notice->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    loadingNotice_ = notice;
    notice->show();
}

void DesktopPrompter::closeLoadingNotice()
{
    // `close` only schedules the deletion through WA_DeleteOnClose. Clearing the pointer as well
    // makes it null at once, before that deletion happens.
    if (loadingNotice_)
        loadingNotice_->close();
    loadingNotice_.clear();
}

} // namespace rvf
