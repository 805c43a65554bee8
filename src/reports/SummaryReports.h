// The summary reports dialog (TForm18) and running a report for a period.
#pragma once

#include <QDate>
#include <QDialog>

class Dataset;
class PrintLayoutForm;
class QDateEdit;
class QGroupBox;
class QPushButton;
class RadioGroup;

namespace summary {

enum class Report { Workers, Products, WorkersDetail, ProductsDetail };
enum class ProductKind { All = 0, Finished = 1, Blanks = 2 };

PrintLayoutForm *layoutFor(Report report);
// The product-kind filter on a report's dataset: naimen 0 finished, 1 blanks.
void setProductFilter(Dataset *dataset, ProductKind kind);
// Fills the layout's query for the period [start, end) and kind, opens it and
// sets its title line.
void prepare(Report report, const QDate &start, const QDate &end, ProductKind kind);

} // namespace summary

// "Отчеты (8)": a product kind and a period, four printed reports and the
// summary by product as a workbook.
class TForm18 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm18(QWidget *parent = nullptr);
    ~TForm18() override;

    RadioGroup *RadioGroup1;
    QGroupBox *GroupBox1;
    QDateEdit *DTPicker1; // start, inclusive
    QDateEdit *DTPicker2; // end, exclusive
    QPushButton *Button4, *Button2, *Button1, *Button3;
    QPushButton *Button6; // "Excel (k из N)"
    QPushButton *Button5; // "Выход"
    Dataset *XLS_Rep;

    // The menu's "Сводные отчеты": the previous month, shown modally.
    void openForPreviousMonth(const QDate &today = QDate::currentDate());

    // Handlers, callable by tests as the user would trigger them.
    void showReport(summary::Report report);
    void exportToExcel();

private:
    summary::ProductKind productKind() const;
};

extern TForm18 *Form18;
