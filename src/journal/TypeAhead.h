// Finding a worker or an operation from a few typed words, for the record editor.
#pragma once

#include <QString>
#include <QVector>

class TDataModule6;

// What the record editor's worker and operation fields offer as the foreman
// (or a barcode scanner) types: the reference lists, and which of their rows
// the typed words name, best first.
namespace typeahead {

// A worker as the editor takes it.
struct Worker
{
    int id = 0;
    QString fio;  // trimmed
    QString code; // the personnel number, when the ERP gives one other than the id
};

// An operation as the price list's picker lists it, with its own price.
struct Operation
{
    int operId = 0;
    int itemId = 0;
    int naimen = 0;
    double basePrice = 0;
    QString marka; // trimmed
    QString kind;  // the operation kind's name, trimmed
};

// Rows of workers named by every typed word, best first. A word names a
// worker when it begins a word of the name ("куз н" finds "Кузнецов Н.Н.")
// or begins the personnel number (the worker's id or the ERP's code); the
// number typed whole comes first. Case, "ё" and punctuation do not count.
QVector<int> findWorkers(const QVector<Worker> &workers, const QString &typed);

// Rows of operations named by every typed word, best first. A word names an
// operation when it begins a word of the product's mark, of the operation
// kind or of "Готовая продукция"/"Заготовки", or runs on over several of
// them in turn ("кр9ш" is КР-90, Шлифовка), or begins the operation's or the
// product's code. A code typed whole comes first: the operation's before the
// product's, so a scanned operation code and Enter take that operation.
QVector<int> findOperations(const QVector<Operation> &operations, const QString &typed);

// How a row is listed under the field.
QString label(const Worker &worker);
QString label(const Operation &operation);

// The lists as the pickers show them: every worker by name; every operation
// that has a price, by mark and kind, without the household works' own.
QVector<Worker> readWorkers(TDataModule6 &data);
QVector<Operation> readOperations(TDataModule6 &data);

} // namespace typeahead
