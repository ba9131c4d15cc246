#include "Cli.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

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
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QCoreApplication::setApplicationName(QStringLiteral("RVF Utility"));
    return rvf::cli::run(QCoreApplication::arguments());
}
