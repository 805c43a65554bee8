#include "Startup.h"

#include "app/AppControl.h"
#include "app/TForm23.h"
#include "journal/TForm1.h"
#include "journal/TForm11.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QLocale>

void installRussianLocale()
{
    QLocale ru(QLocale::Russian, QLocale::Russia);
    ru.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(ru);
}

void createWindows()
{
    // Every other window once, in start-up order, after the connection is open.
    new TForm11(Form1);
}

int runApplication(QApplication &app)
{
    installRussianLocale();
    app.setApplicationDisplayName(dialogs::applicationTitle());
    try {
        auto *journal = new TForm1(app.arguments());
        if (!journal->isConnected()) {
            delete journal;
            return 0;
        }
        createWindows();
        // The watchdog may have ended the program before the loop began.
        if (!app::quitRequested())
            app.exec();
        delete Form23;
        delete journal;
    } catch (const std::exception &e) {
        dialogs::showException(QString::fromUtf8(e.what()));
    } catch (...) {
        dialogs::showException(QString());
    }
    return 0;
}
