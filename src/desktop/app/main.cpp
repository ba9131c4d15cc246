#include "DesktopApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quellmark"));
    QApplication::setApplicationName(QStringLiteral("RVF Utility"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.3"));
    return rvf::runDesktop(app, QApplication::arguments().mid(1));
}
