/*
 * Some requests in the arguments are answered, with their exit code, before any QApplication
 * exists; otherwise the desktop app starts.
 */
#include "DesktopApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (const std::optional<int> answered = rvf::answerInformationRequest(argc, argv))
        return *answered;
    QApplication app(argc, argv);
    rvf::setProgramIdentity();
    return rvf::runDesktop(app, QApplication::arguments());
}
