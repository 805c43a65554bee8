// "История изменений": who changed which record or line, when, and how.
#pragma once

#include <QDialog>

class DataSource;
class Dataset;
class DBGrid;
class LookupCombo;
class QComboBox;
class QPushButton;
class QSpinBox;
class QWidget;

// Read only: the changes of one production record (from the journal), or of
// a worker's records and lines in a month, newest first; "Excel" writes
// what is shown to a workbook.
class HistoryWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget *parent = nullptr);
    ~HistoryWindow() override;

    DBGrid *DBGrid1;
    Dataset *history;
    Dataset *workers;
    QWidget *Choice;          // worker, month and year
    LookupCombo *cb_worker;
    QComboBox *ComboBox1;     // month
    QSpinBox *SpinYear;
    QPushButton *Button1;     // "Показать"
    QPushButton *Button2;     // "Excel"
    QPushButton *Button3;     // "Выход"

    void openForRecord(int recordId, const QString &what);
    void openForWorkers(const QDate &date);
    void showChosen();
    void exportToExcel();

protected:
    void done(int result) override;

private:
    void load(const QString &statement);
    DataSource *m_source;
};

extern HistoryWindow *FormHistory;
