// The printed monthly hours timesheet (TForm15).
#pragma once

#include "reports/ReportEngine.h"

#include <QObject>

class Dataset;

// One line per worker with the hours of each day, all shifts and kinds
// added, and their total; A4 landscape with the day heading on every page.
class TForm15 : public QObject
{
    Q_OBJECT

public:
    explicit TForm15(QObject *parent = nullptr);
    ~TForm15() override;

    // One row per worker name with the day sums sd1 … sd31; mnth, yea.
    Dataset *H_Tabel;
    // The heading: "Март 2024 г.".
    QString QRLabel33 = QStringLiteral("Данные за:");

    report::Layout layout() const;
    QVector<report::Page> pages() const;
    void preview(QWidget *parent = nullptr) const;
    // Opens H_Tabel for the month.
    void openMonth(int month, int year);
};

extern TForm15 *Form15;
