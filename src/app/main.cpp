// The program's entry point.
#include "app/BuildStamp.h"
#include "app/Headless.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Month-end from the command line needs no display.
    if (isHeadlessCall(argc, argv))
        return runHeadless(argc, argv);
    QApplication app(argc, argv);
    // This file is compiled anew with every build, so the stamp is the build's.
    setProgramBuildTexts(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
    return runApplication(app);
}
