/*
 * Runs the new title dialog on its generated form. Every edit of the title field is forced to
 * capitals, and OK hands the title to the caller's validator before the dialog closes. A refusal
 * is shown through the prompter and leaves the dialog open for another try.
 */
#include "NewTitleDialog.h"

#include "NewTitleRules.h"
#include "HelpWindow.h"
#include "ui_NewTitleDialog.h"

#include <QValidator>

namespace rvf {

namespace {

// Capitals forced as the user types or pastes, keeping the cursor in place.
class CapitalsValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override
    {
        input = titleCapitals(input);
        // The input is rewritten rather than refused, so no keystroke or paste is ever rejected.
        return Acceptable;
    }
};

} // namespace

NewTitleDialog::NewTitleDialog(Prompter &prompter, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::NewTitleDialog>()), prompter_(prompter)
{
    ui_->setupUi(this);
    help::setHelpPage(this, QString::fromLatin1(help::kNewTitleDialog));
    setWindowTitle(newTitleCaption());
    ui_->prompt->setText(newTitlePrompt());
    // The validator is parented to the field, so the field releases it.
    ui_->title->setValidator(new CapitalsValidator(ui_->title));
    ui_->title->setFocus();
}

NewTitleDialog::~NewTitleDialog() = default;

void NewTitleDialog::setPrompt(const QString &prompt) { ui_->prompt->setText(prompt); }

void NewTitleDialog::setTitle(const QString &title)
{
    ui_->title->setText(titleCapitals(title));
    // The proposed title is selected whole, so the first keystroke replaces it.
    ui_->title->selectAll();
}

QString NewTitleDialog::title() const { return titleCapitals(ui_->title->text()); }

QLabel *NewTitleDialog::promptLabel() const { return ui_->prompt; }
QLineEdit *NewTitleDialog::titleField() const { return ui_->title; }

void NewTitleDialog::accept()
{
    // With no validator set, OK closes the dialog at once.
    if (validate_) {
        if (const std::optional<TitleProblem> problem = validate_(title())) {
            // Whatever the answer, the user tries again.
            prompter_.ask(problem->text, problem->buttons);
            ui_->title->setFocus();
            ui_->title->selectAll();
            return;
        }
    }
    QDialog::accept();
}

} // namespace rvf
