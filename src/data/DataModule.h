// The shared data module (TDataModule6): the connection and the shared datasets.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class Command;
class Connection;
class Dataset;
class Table;

// The shared data module: the one connection and the queries and commands
// that several windows share, the duplicate check and the number formatter.
class TDataModule6 : public QObject
{
    Q_OBJECT

public:
    explicit TDataModule6(QObject *parent = nullptr);
    ~TDataModule6() override;

    Connection *ADO_DB;
    // Where the report windows read: ADO_DB, or a connection of their own
    // to the standby where the plant sends its reports there.
    Connection *reportsConnection() const { return m_reports ? m_reports : ADO_DB; }
    // Takes connection over; nullptr: the reports read through ADO_DB again.
    void setReportsConnection(Connection *connection);

    // Reference lists.
    Dataset *Workers;
    Dataset *Izdel;
    // Operation kinds; the kind card writes through it as a table.
    Table *Vid_oper;
    Dataset *Oper;
    // Production records of one date and shift.
    Dataset *Smena1;
    Dataset *Smena2;
    Dataset *Smena3;
    Dataset *Smena4;
    // Hours timesheet of one shift for a month.
    Dataset *H_Tabel_1;
    Dataset *H_Tabel_2;
    Dataset *H_Tabel_3;
    // Operations, written by the price card.
    Command *Oper_ins;
    Command *Oper_ed;
    Command *Oper_del;
    // Scratch components: their text is set at each use.
    Dataset *Control;
    Command *SQL_exec;
    Command *DelSmena;
    Command *H_Tabel_ins;

    // Runs a one-row statement in Control and reads one field; an invalid
    // QVariant when no row came back (a null field is a valid, null QVariant).
    QVariant lookUp(const QString &statement, const QString &field);

    // Runs a statement returning one row with field cnt in Control; when cnt > 0
    // shows message ("Ошибка", error icon) and returns true.
    bool CountExists(const QString &statement, const QString &message);
    // Replaces the first decimal separator of a typed number (first "," or,
    // failing that, the first ".") with the database's separator.
    QString FormatDecimal(const QString &text);

    QString decimalDelimiter() const { return DecimalDelimiter; }
    void setDecimalDelimiter(const QString &delimiter) { DecimalDelimiter = delimiter; }

    // The shift list of shift 1..4.
    Dataset *shiftList(int shift) const;
    // The text the shift lists were first written with; they now find each
    // record's worker by hash, with the same rows.
    static QStringList shiftListReferenceLines(int shift);
    // "coalesce(d1,0)+…+coalesce(d31,0)": the hours of a timesheet row.
    static QString dayHoursSum();
    // "d1,d2,…,d31": the day cells of a timesheet row.
    static QString dayCells();

private:
    QString DecimalDelimiter;
    Connection *m_reports = nullptr;
};

extern TDataModule6 *DataModule6;
