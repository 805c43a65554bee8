// The version watchdog that keeps every workstation on the database's program version.
#include "Watchdog.h"

#include "app/AppControl.h"
#include "app/BuildStamp.h"
#include "app/LoginWindow.h"
#include "data/Connection.h"
#include "data/DbError.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "journal/ShiftJournal.h"
#include "widgets/Dialogs.h"

#include <QTimer>

namespace {
bool isLater(int date, int time, int thanDate, int thanTime)
{
    return date > thanDate || (date == thanDate && time > thanTime);
}
} // namespace

void CheckBuildStamp()
{
    const BuildStamp stamp = programBuildStamp();
    Form1->BuildDate = stamp.date;
    Form1->BuildTime = stamp.time;

    Table *ver = Form1->ver;
    ver->close();
    ver->open();
    ver->first();
    DataModule6->setDecimalDelimiter(ver->asString(QStringLiteral("delim")));

    if (isLater(stamp.date, stamp.time, int(ver->asInt(QStringLiteral("d"))), int(ver->asInt(QStringLiteral("t"))))) {
        // The first copy to start on an empty table inserts the row here.
        ver->edit();
        ver->setValue(QStringLiteral("d"), stamp.date);
        ver->setValue(QStringLiteral("t"), stamp.time);
        ver->post();
    }

    if (isLater(int(ver->asInt(QStringLiteral("d"))), int(ver->asInt(QStringLiteral("t"))), stamp.date, stamp.time)) {
        // The program ends 5 seconds on even when the message is left open.
        if (Form23)
            Form23->Timer1->start();
        dialogs::message(QStringLiteral("Версия программы не соответсвует БД! Запустите программу через 5 мин."),
                         QStringLiteral("Ошибка"), dialogs::Icon::Error);
        app::requestQuit();
    }
    ver->close();
}

void CheckBuildStampInBackground(QWidget *parent)
{
    Connection &connection = *DataModule6->ADO_DB;
    // An action is waiting for the server in the middle of its handler: the
    // check comes again with the next tick.
    if (connection.isWaiting())
        return;
    try {
        CheckBuildStamp();
    } catch (const ConnectionLost &e) {
        if (connection.lossReported())
            return;
        connection.setLossReported(true);
        dialogs::showException(e.message(), parent);
    } catch (const std::exception &e) {
        dialogs::showException(QString::fromUtf8(e.what()), parent);
    }
}
