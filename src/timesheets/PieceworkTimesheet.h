// The piece-work timesheet window (TForm27) in its four views.
#pragma once

#include <QDialog>
#include <QSet>

class DataSource;
class Dataset;
class DBGrid;
class LookupCombo;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

// A month of the hours timesheet per worker: the day cells, and the month's
// hours, pay and pay per hour from the records themselves. Four views, set by
// the main menu: piece work (9), household works (14), average piecework (15)
// and all hours and pay (17).
class TForm27 : public QDialog
{
    Q_OBJECT

public:
    enum View { Piecework = 9, HouseholdWorks = 14, AveragePiecework = 15, General = 17 };
    // Grid columns: name, night flag, days 1 to 31, pay, hours, pay per hour.
    enum Column { NameColumn = 0, NightColumn = 1, FirstDayColumn = 2, PayColumn = 33, HoursColumn = 34, HourPriceColumn = 35 };

    explicit TForm27(QWidget *parent = nullptr);
    ~TForm27() override;

    int Tag = Piecework;

    ::DBGrid *DBGrid;
    DataSource *DataSource1;
    QComboBox *ComboBox1;
    LookupCombo *cb_year;
    QLabel *price8Text, *price7Text, *priceText, *all_priceText;
    QPushButton *Button2; // "Excel"
    QPushButton *Button5; // "Обновить"
    QPushButton *Button3; // "Перестроить"
    QProgressBar *PB;
    QPushButton *Button1; // "Выход"

    Dataset *H_Tabel0;
    Dataset *H_Tabel7777;
    Dataset *H_Tabel7778;
    Dataset *H_Tabel_all;
    Dataset *price;
    Dataset *price7;
    Dataset *price8;
    Dataset *all_price;
    Dataset *q_year;

    // The view's dataset.
    Dataset *current() const { return m_current; }

    // The main menu's items: the view set up for today's month, shown
    // modally, and everything tidied up afterwards.
    void openView(View view);
    // A view set up on a month, as the window shows it (also without being shown).
    void showMonth(View view, int month, int year);

    // Handlers, callable by tests as the user would trigger them.
    void monthChanged();
    void reload();
    void rebuildMonth();
    void exportToExcel();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void setView(View view);
    int nameWidth() const;
    void styleDays(int month, int year);
    QString monthTitle() const;

    Dataset *m_current = nullptr;
    QSet<int> m_redDays;
};

extern TForm27 *Form27;
