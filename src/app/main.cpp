// The program's entry point.
#include "app/BuildStamp.h"
#include "app/Headless.h"
#include "app/Platform.h"
#include "app/Startup.h"
#include "widgets/Diagnostics.h"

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
        platform::useParentConsole();
        const BuildStamp stamp = programBuildStamp();
        std::printf("Смена %s, сборка %d.%d\n", SMENA_VERSION, stamp.date, stamp.time);
        return 0;
    }
    // The toolkit's English warnings would stand before the program's Russian
    // messages: they are for a developer, with SMENA_DEBUG=1.
    diagnostics::keepQtMessagesForDevelopers();
    // Month-end from the command line needs no display.
    if (isHeadlessCall(argc, argv)) {
        platform::useParentConsole();
        return runHeadless(argc, argv);
    }
    QApplication app(argc, argv);
    return runApplication(app);
}
