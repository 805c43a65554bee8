// The general payroll timesheet by nomenclature group (TForm30).
#pragma once

#include <QDialog>

class Dataset;
class GroupedGrid;
class LookupCombo;
class QComboBox;
class QPushButton;

// "Общий табель ЗП (30)": a month's pay of every worker by nomenclature group,
// with and without the regional coefficient, grouped with totals per group.
class TForm30 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm30(QWidget *parent = nullptr);
    ~TForm30() override;

    GroupedGrid *DBGridEh1;
    QPushButton *Button2; // "Excel"
    QPushButton *Button5; // "Обновить"
    QComboBox *ComboBox1;
    LookupCombo *cb_year;
    QPushButton *Button1; // "Выход"
    // The pay by group and worker; the grid holds all its rows in memory.
    Dataset *H_Tabel;
    Dataset *q_year;

    // The main menu's "Общий табель ЗП": today's month, shown modally.
    void openForToday();
    // The window set up on a month, as it shows it (also without being shown).
    void showMonth(int month, int year);

    void monthChanged();
    void exportToExcel();

protected:
    void done(int result) override;
};

extern TForm30 *Form30;
