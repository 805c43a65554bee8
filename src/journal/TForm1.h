#pragma once

#include <QDialog>
#include <QStringList>

class TDataModule6;

// The shift journal, the working window of the plant. Created first at
// start-up: its creation opens the database connection and the login.
class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(const QStringList &arguments, QWidget *parent = nullptr);
    ~TForm1() override;

    // False when the database could not be reached at creation; the program ends.
    bool isConnected() const { return m_connected; }

    int ShiftNo = 0;
    QString UserRole;
    int BuildDate = 0;
    int BuildTime = 0;

private:
    void connectDatabase(const QStringList &arguments);
    bool m_connected = false;
};

extern TForm1 *Form1;
