// The household works / average piecework timesheet by nomenclature group (TForm31).
#pragma once

#include <QDialog>
#include <QSet>

class Dataset;
class GroupedGrid;
class LookupCombo;
class QComboBox;
class QPushButton;

// A month of one fatigue kind by nomenclature group: per group the workers
// (one row per worker and night flag) with their day cells, hours, pay and
// pay per hour, and the group's pay in the footer. Views 7777 (household
// works) and 7778 (average piecework).
class TForm31 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm31(QWidget *parent = nullptr);
    ~TForm31() override;

    int Tag = 7777;
    GroupedGrid *DBGridEh1;
    QPushButton *Button2; // "Excel"
    QPushButton *Button5; // "Обновить"
    QComboBox *ComboBox1;
    LookupCombo *cb_year;
    QPushButton *Button1; // "Выход"
    Dataset *H_Tabel_7777;
    Dataset *H_Tabel_7778;
    Dataset *q_year;

    Dataset *current() const { return Tag == 7778 ? H_Tabel_7778 : H_Tabel_7777; }

    // The main menu's "По номенклатуре" of a kind: today's month, shown modally.
    void openView(int kind);
    // A view (7777 or 7778) set up on a month, as the window shows it (also
    // without being shown).
    void showMonth(int kind, int month, int year);

    void monthChanged();
    void reload();
    void exportToExcel();

protected:
    void done(int result) override;

private:
    QSet<int> m_redDays;
    int m_days = 31;
};

extern TForm31 *Form31;
