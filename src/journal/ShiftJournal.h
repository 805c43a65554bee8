// The shift journal window (TForm1) with the main menu.
#pragma once

#include "app/Roles.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class Command;
class DBGrid;
class DataSource;
class Dataset;
class DatePicker;
class QAction;
class DayOffBox;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QTimer;
class Table;

// The shift journal, the working window of the plant: the production records
// of one date and shift, their approval, entry and deletion, and the main
// menu. Created first at start-up: its creation opens the database
// connection and the login.
class TForm1 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm1(const QStringList &arguments, QWidget *parent = nullptr);
    ~TForm1() override;

    // False when the database could not be reached at creation; the program ends.
    bool isConnected() const { return m_connected; }
    // True when the command line or the workstation's file could not be used
    // (the user has been told which and why); the program ends with code 2.
    bool settingsRefused() const { return m_settingsRefused; }

    // Current shift 1..4 (4 = overtime); 0 until the login sets it.
    int ShiftNo = 0;
    QString UserRole;
    // The role the login accepted: a plant's own code says nothing of it.
    Role SignedInRole = Role::None;
    int BuildDate = 0;
    int BuildTime = 0;
    // The current shift as statements use it: 1 to 4, shift 1 for any other value.
    int currentShift() const { return ShiftNo >= 1 && ShiftNo <= 4 ? ShiftNo : 1; }
    // The shared list of the current shift.
    Dataset *ShiftData() const;
    DataSource *shiftSource() const;

    QMenuBar *MainMenu1;
    QMenu *N2;   // Справочники
    QAction *N1, *N3, *N4, *N6, *N8;
    QAction *N26; // "Коды доступа…"
    QMenu *N11;  // Табель
    QAction *N9, *N13, *N17, *N23;
    QAction *N24, *N25; // "История изменений…", "Закрыть месяц…"
    QAction *RecordHistory; // the list's context menu: the selected record's history
    QMenu *N14, *N15;
    QAction *N20, *N22, *N18, *N19;
    QMenu *N7;   // Отчеты
    QAction *N10;
    QAction *N5; // Выход

    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;
    DatePicker *DateT;
    DayOffBox *CBox1;
    DBGrid *DBGrid2;
    QPushButton *Button1, *Button2, *Button3, *Button8, *Button5, *Button4;
    QMenu *PopupMenu1;
    QAction *N21;
    QTimer *Timer1;

    DataSource *DataSource1, *DataSource2, *DataSource3, *DataSource4;
    Command *updtOK;
    Table *ver;

    // Handlers, callable by tests as the user would trigger them.
    void activate();
    void changeDate();
    void chooseShift(int shift);
    void reload();
    void toggleApproval();
    void addRecord();
    void changeRecord();
    void copyRecord();
    void deleteRecord();
    // "Ср.сд./хоз. работы": the household works list on the journal's date.
    void openHouseholdWorks();
    // The history of changes of the selected record.
    void showRecordHistory();

    // Brings the menu items to life for the windows that exist.
    void connectWindows();

    // The one way the journal opens another window: a date typed but not yet
    // applied is applied first; open shows the window modally; when it
    // closes, whatever happened in it, the journal is active again and shows
    // today's records.
    void openWindow(const std::function<void()> &open);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectDatabase(const QStringList &arguments);
    void showEditor();
    void buildWindow();
    void buildMenu();
    void reopenShiftLists();
    void checkDayOff(bool weekendOnly);
    bool m_connected = false;
    bool m_settingsRefused = false;
    // Says, for a station with a standby, that the program waits for it.
    class TServerWait *m_serverWait = nullptr;
};

extern TForm1 *Form1;
