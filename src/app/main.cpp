// The program's entry point.
#include "app/BuildStamp.h"
#include "app/Headless.h"
#include "app/Startup.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // The release's stamp: every build of it agrees with the database, with
    // or without windows.
    setProgramBuildTexts(QStringLiteral(SMENA_RELEASE_DATE), QStringLiteral(SMENA_RELEASE_TIME));
    // Which release this is, with the stamp the login's title and the
    // database's version row use.
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
        const BuildStamp stamp = programBuildStamp();
        std::printf("Смена %s, сборка %d.%d\n", SMENA_VERSION, stamp.date, stamp.time);
        return 0;
    }
    // Month-end from the command line needs no display.
    if (isHeadlessCall(argc, argv))
        return runHeadless(argc, argv);
    QApplication app(argc, argv);
    return runApplication(app);
}
