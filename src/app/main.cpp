// The program's entry point.
#include "app/BuildStamp.h"
#include "app/Headless.h"
#include "app/Startup.h"
#include "widgets/Diagnostics.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The toolkit's English warnings would stand before the program's Russian
    // messages: they are for a developer, with SMENA_DEBUG=1.
    diagnostics::keepQtMessagesForDevelopers();
    // Month-end from the command line needs no display.
    if (isHeadlessCall(argc, argv))
        return runHeadless(argc, argv);
    QApplication app(argc, argv);
    // The release's stamp: every build of it agrees with the database.
    setProgramBuildTexts(QStringLiteral(SMENA_RELEASE_DATE), QStringLiteral(SMENA_RELEASE_TIME));
    return runApplication(app);
}
