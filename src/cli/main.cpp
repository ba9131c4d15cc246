#include "Cli.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unistd.h>

int main(int argc, char *argv[])
{
    // Arguments reach the commands as text, and a file name whose bytes are
    // not UTF-8 would come back as other bytes: another file, or none. Such a
    // name is refused here, plainly, rather than failing somewhere later.
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        if (QFile::encodeName(QFile::decodeName(raw)) != raw) {
            std::fprintf(stderr, "rvfutil: argument %d is not valid UTF-8; paths must be UTF-8 names\n", i);
            return 2;
        }
    }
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
