// The four summary print layouts (TForm16, TForm17, TForm20, TForm21).
#pragma once

#include "reports/ReportEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>

class Dataset;

// A print layout of the summary reports: never shown, it carries its query
// and its layout. The caller sets the query's parameters and filter, opens
// it, sets the title (QRLabel1) and previews; the layout prints whatever the
// open query holds.
// The detailed report by workers as first specified (a sub-select per row
// for each of its ten sums): the reference its one-pass form is tested against.
QStringList detailedReportByWorkersReference();

class PrintLayoutForm : public QObject
{
    Q_OBJECT

public:
    // The query's date parameters, data1 … dataN in pairs: odd the start, even the end.
    int dateParameters() const { return m_dateParameters; }
    Dataset *query() const { return m_query; }
    QString QRLabel1;

    virtual report::Layout layout() const = 0;
    // The open query laid out into pages.
    QVector<report::Page> pages() const;
    void preview(QWidget *parent = nullptr) const;

protected:
    PrintLayoutForm(const char *name, const char *queryName, const QStringList &lines, int dateParameters,
                    QObject *parent);
    // The bands every layout starts and ends with.
    report::Band titleBand(int height, double fontSize, int x = 1) const;
    static QVector<report::Band> opening();
    static report::Band pageFooter();

private:
    Dataset *m_query;
    int m_dateParameters;
};

// The report by workers (t_Report).
class TForm16 : public PrintLayoutForm
{
    Q_OBJECT
public:
    explicit TForm16(QObject *parent = nullptr);
    Dataset *t_Report;
    report::Layout layout() const override;
};

// The report by products (t_Report).
class TForm17 : public PrintLayoutForm
{
    Q_OBJECT
public:
    explicit TForm17(QObject *parent = nullptr);
    Dataset *t_Report;
    report::Layout layout() const override;
};

// The detailed report by workers (w_Report).
class TForm20 : public PrintLayoutForm
{
    Q_OBJECT
public:
    explicit TForm20(QObject *parent = nullptr);
    Dataset *w_Report;
    report::Layout layout() const override;
};

// The detailed report by products (i_Report).
class TForm21 : public PrintLayoutForm
{
    Q_OBJECT
public:
    explicit TForm21(QObject *parent = nullptr);
    Dataset *i_Report;
    report::Layout layout() const override;
};

extern TForm16 *Form16;
extern TForm17 *Form17;
extern TForm20 *Form20;
extern TForm21 *Form21;
