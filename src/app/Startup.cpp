#include "Startup.h"

#include "app/AppControl.h"
#include "app/TForm23.h"
#include "data/Dataset.h"
#include "journal/TForm1.h"
#include "journal/TForm11.h"
#include "journal/TForm132.h"
#include "reference/TForm10.h"
#include "reference/TForm2.h"
#include "reference/TForm22.h"
#include "reference/TForm26.h"
#include "reference/TForm29.h"
#include "reference/TForm3.h"
#include "reference/TForm4.h"
#include "reference/TForm5.h"
#include "reference/TForm7.h"
#include "reference/TForm8.h"
#include "reference/TForm9.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QLocale>

void installRussianLocale()
{
    QLocale::setDefault(Dataset::displayLocale());
}

void createWindows()
{
    // Every other window once, in start-up order, after the connection is open.
    new TForm2(Form1);
    new TForm3(Form1);
    new TForm4(Form1);
    new TForm5(Form1);
    new TForm7(Form1);
    new TForm8(Form1);
    new TForm9(Form1);
    new TForm10(Form1);
    new TForm11(Form1);
    new TForm22(Form1);
    new TForm26(Form1);
    new TForm29(Form1);
    new TForm132(Form1);
    Form1->connectWindows();
}

int runApplication(QApplication &app)
{
    installRussianLocale();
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
