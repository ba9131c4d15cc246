#include "DesktopApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QApplication::setApplicationName(QStringLiteral("RVF Utility"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.3"));
    // Ties the window to its installed desktop entry (and so its icon).
    QApplication::setDesktopFileName(QStringLiteral("org.example.RvfUtility"));
    return rvf::runDesktop(app, QApplication::arguments().mid(1));
}
