// Start-up: the journal, every other window once, then the message loop.
#include "Startup.h"

#include "app/AppControl.h"
#include "app/LoginWindow.h"
#include "app/AccessCodesWindow.h"
#include "data/Dataset.h"
#include "journal/ShiftJournal.h"
#include "timesheets/HistoryWindow.h"
#include "timesheets/MonthClosingWindow.h"
#include "journal/RecordEditor.h"
#include "journal/BrigadeHoursDialog.h"
#include "reference/OperationCard.h"
#include "reference/WorkerCard.h"
#include "reference/NormGrid.h"
#include "reference/GroupList.h"
#include "reference/GroupCard.h"
#include "reference/ProductList.h"
#include "reference/PriceList.h"
#include "reference/WorkerList.h"
#include "reference/ProductCard.h"
#include "reference/OperationKindList.h"
#include "reference/OperationKindCard.h"
#include "reports/PrintLayouts.h"
#include "reports/SummaryReports.h"
#include "reports/TimesheetPrintLayout.h"
#include "timesheets/GeneralPayroll.h"
#include "timesheets/ShiftTimesheet.h"
#include "timesheets/TimesheetByGroups.h"
#include "timesheets/HouseholdWorksCard.h"
#include "timesheets/HouseholdWorksList.h"
#include "timesheets/PieceworkTimesheet.h"
#include "widgets/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTranslator>
#include <QLibraryInfo>
#include <QFont>
#include <QLocale>

void installRussianLocale()
{
    QLocale::setDefault(Dataset::displayLocale());
    // Without TZ the C library looks at /etc/localtime again for every date
    // and time it converts: a month's timestamps read from the server cost
    // tens of milliseconds for nothing. Named once, it is read once.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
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
    new TForm18(Form1);
    new TForm19(Form1);
    new TForm21(Form1);
    new TForm15(Form1);
    new TForm16(Form1);
    new TForm17(Form1);
    new TForm20(Form1);
    new TForm22(Form1);
    new TForm24(Form1);
    new TForm25(Form1);
    new TForm26(Form1);
    new TForm27(Form1);
    new TForm29(Form1);
    new TForm31(Form1);
    new TForm30(Form1);
    new TForm132(Form1);
    // Windows of our own, after the plant's.
    new MonthClosingWindow(Form1);
    new HistoryWindow(Form1);
    new AccessCodesWindow(Form1);
    Form1->connectWindows();
}

void installFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

bool installQtTranslations()
{
    static QTranslator qt;
    if (!qt.isEmpty())
        return true;
    if (!qt.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&qt);
}

int runApplication(QApplication &app)
{
    installRussianLocale();
    installQtTranslations();
    installFontSubstitutes();
    try {
        auto *journal = new TForm1(app.arguments());
        if (!journal->isConnected()) {
            const bool refused = journal->settingsRefused();
            delete journal;
            return refused ? 2 : 0;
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
