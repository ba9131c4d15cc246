#include "Cli.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <unistd.h>
#include <string_view>

int main(int argc, char *argv[])
{
    // Laying out pages needs fonts, and so the GUI side of Qt, but never a
    // display: only then is the offscreen platform started.
    bool pages = false;
    for (int i = 1; i < argc; ++i)
        pages = pages || std::string_view(argv[i]) == "--pdf";
    std::unique_ptr<QCoreApplication> app;
    if (pages) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            qputenv("XDG_RUNTIME_DIR", QByteArray("/tmp/runtime-") + QByteArray::number(getuid()));
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("RVF Utility"));
    return rvf::cli::run(QCoreApplication::arguments());
}
