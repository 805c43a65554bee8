#include "Startup.h"

#include "app/TForm23.h"
#include "journal/TForm1.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QLocale>

void installRussianLocale()
{
    QLocale ru(QLocale::Russian, QLocale::Russia);
    ru.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(ru);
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
        // Windows that later issues add are created here, once, in start-up order.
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
