// The hours timesheet by shift (TForm19): its rebuild, printout and export.
#pragma once

#include <QDialog>
#include <QSet>

class DBGrid;
class Dataset;
class QComboBox;
class QProgressBar;
class QPushButton;
class QTabWidget;

// "Табель по времени": a month's shift rows per shift, 0 days silver, full
// days bold, overtime bold on green; the shift-hours rebuild, the printed
// timesheet of all shifts and its workbook.
class TForm19 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm19(QWidget *parent = nullptr);
    ~TForm19() override;

    QTabWidget *PageControl1;
    DBGrid *DBGrid1, *DBGrid2, *DBGrid3;
    QPushButton *Button1; // "Перестроить"
    QProgressBar *PB;
    QPushButton *Button2; // "Excel"
    QPushButton *Button6; // "Печать"
    QPushButton *Button5; // "Обновить"
    QComboBox *ComboBox1; // month
    QComboBox *ComboBox2; // year
    QPushButton *Button4; // "Выход"

    // The main menu's "Табель по сменам": the month of the journal's date.
    void openFor(const QDate &date);
    // The window set up on the month of a date, as it shows it (also without
    // being shown).
    void showMonth(const QDate &date);

    void monthChanged();
    void reload();
    void rebuildMonth();
    void print();
    void exportToExcel();

    int chosenMonth() const;
    int chosenYear() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QVariant cellStyle(const Dataset &data, int row, const QString &field, int role) const;
    QSet<int> m_redDays;
    int m_days = 31;
};

extern TForm19 *Form19;
