/*
 * Opens the shared data module's database connection as the journal is built and publishes the
 * window through the global Form1. On success the TForm23 window is created and shown and
 * isConnected turns true; on any std::exception the user is told the database is unreachable, and
 * m_connected stays false for the caller to check.
 */
#include "TForm1.h"

#include "app/ConnectionSettings.h"
#include "app/TForm23.h"
#include "data/Connection.h"
#include "data/TDataModule6.h"
#include "widgets/Dialogs.h"

#include <QCoreApplication>

TForm1 *Form1 = nullptr;

TForm1::TForm1(const QStringList &arguments, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Табель"));
    Form1 = this;
    connectDatabase(arguments);
}

TForm1::~TForm1()
{
    // Cleared only while it still points here, so destroying an older journal never clears a newer
    // one.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::connectDatabase(const QStringList &arguments)
{
    // Owned by the journal, so the data module and its connection live exactly as long as it does.
    DataModule6 = new TDataModule6(this);
    try {
        // Closed first so the new connection string applies to a fresh open.
        DataModule6->ADO_DB->close();
        DataModule6->ADO_DB->setConnectionString(connection_settings::forCommandLine(arguments));
        DataModule6->ADO_DB->open();
        Form23 = new TForm23;
        Form23->show();
        m_connected = true;
    } catch (const std::exception &) {
        dialogs::message(QStringLiteral("Подключение к БД отсутсвует!!!"), QStringLiteral("Ошибка!"),
                         dialogs::Icon::Error, dialogs::Buttons::Ok, this);
        QCoreApplication::exit(0);
        close();
    }
}
