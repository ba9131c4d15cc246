#pragma once
// The user of a benchmark: every question is answered Cancel (its text goes
// to standard error), the file chooser gives `savePath` and the port dialog
// `port`.

#include "Prompter.h"

#include <cstdio>

namespace rvf::bench {

class UnattendedPrompter : public Prompter {
public:
    Button ask(const QString &text, ButtonSet) override
    {
        std::fprintf(stderr, "message: %s\n", text.toLocal8Bit().constData());
        return Button::Cancel;
    }
    std::optional<QString> chooseFile(const FileChooser &) override { return savePath; }
    std::optional<QString> askNewTitle(const QString &, const QString &, const TitleValidator &) override
    {
        return std::nullopt;
    }
    std::optional<PortChoice> choosePort(const QStringList &, const QString &, const QStringList &,
                                         const QString &) override
    {
        return port;
    }
    QString savePath;
    std::optional<PortChoice> port;
};

} // namespace rvf::bench
