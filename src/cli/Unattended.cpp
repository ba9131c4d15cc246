#include "Unattended.h"

#include "CliCommon.h"

namespace rvf::cli {

Button UnattendedPrompter::ask(const QString &text, ButtonSet buttons)
{
    writeErr("message: " + text.toLocal8Bit() + "\n");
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

std::optional<QString> UnattendedPrompter::askNewTitle(const QString &prompt, const QString &, const TitleValidator &)
{
    writeErr("message: " + prompt.toLocal8Bit() + "\n");
    return std::nullopt;
}

} // namespace rvf::cli
