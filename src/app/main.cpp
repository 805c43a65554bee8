// The program's entry point.
#include "app/BuildStamp.h"
#include "app/Headless.h"
#include "app/Startup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The release's stamp: every build of it agrees with the database, with
    // or without windows.
    setProgramBuildTexts(QStringLiteral(SMENA_RELEASE_DATE), QStringLiteral(SMENA_RELEASE_TIME));
    // Month-end from the command line needs no display.
    if (isHeadlessCall(argc, argv))
        return runHeadless(argc, argv);
    QApplication app(argc, argv);
    return runApplication(app);
}
