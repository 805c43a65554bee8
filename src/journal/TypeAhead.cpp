// Finding a worker or an operation from a few typed words, for the record editor.
#include "TypeAhead.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/Schema.h"

#include <QStringList>

#include <algorithm>

namespace typeahead {

namespace {

// Lower case, "ё" as "е", so that neither the shift key nor the letter counts.
QString folded(const QString &text)
{
    QString out = text.toLower();
    out.replace(QChar(0x0451), QChar(0x0435));
    return out;
}

// The runs of letters and digits of a text, folded: "КР-90" gives "кр", "90".
QStringList pieces(const QString &text)
{
    QStringList out;
    QString run;
    for (const QChar c : folded(text)) {
        if (c.isLetterOrNumber()) {
            run.append(c);
        } else if (!run.isEmpty()) {
            out.append(run);
            run.clear();
        }
    }
    if (!run.isEmpty())
        out.append(run);
    return out;
}

// What a row answers to. `words` in their order (a typed word may run on over
// several of them), `whole` the blank-separated parts of the texts without
// their punctuation ("кр90", "д'артаньян" as "дартаньян"), `codes` its own
// numbers and `groupCodes` those it shares with others (a product's).
struct Candidate
{
    QStringList words;
    QStringList whole;
    QStringList codes;
    QStringList groupCodes;
};

void addText(Candidate &candidate, const QString &text)
{
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList runs = pieces(part);
        candidate.words += runs;
        if (runs.size() > 1)
            candidate.whole.append(runs.join(QString()));
    }
}

// Whether typed, from its start, is made of beginnings of words[from],
// words[from + 1], … in turn, at least two of them.
bool runsOn(QStringView typed, const QStringList &words, int from, bool first = true)
{
    if (from >= words.size())
        return false;
    const QString &word = words.at(from);
    const int most = int(std::min<qsizetype>(typed.size(), word.size()));
    for (int k = most; k >= 1; --k) {
        if (typed.left(k) != QStringView(word).left(k))
            continue;
        if (k == typed.size())
            return !first;
        if (runsOn(typed.mid(k), words, from + 1, false))
            return true;
    }
    return false;
}

enum class RunOn { No, Yes };

// How well one typed word names a row: 0 not at all.
int score(const QString &typed, const Candidate &c, RunOn runOn)
{
    if (c.codes.contains(typed))
        return 6;
    if (c.groupCodes.contains(typed))
        return 5;
    const auto anyIs = [&](const QStringList &list) { return list.contains(typed); };
    const auto anyBegins = [&](const QStringList &list) {
        return std::any_of(list.begin(), list.end(), [&](const QString &w) { return w.startsWith(typed); });
    };
    if (anyIs(c.words) || anyIs(c.whole))
        return 4;
    if (anyBegins(c.words) || anyBegins(c.whole))
        return 3;
    if (anyBegins(c.codes) || anyBegins(c.groupCodes))
        return 2;
    if (runOn == RunOn::Yes) {
        for (int i = 0; i < c.words.size(); ++i)
            if (runsOn(typed, c.words, i))
                return 1;
    }
    return 0;
}

// Rows that every typed word names, by the sum of their scores, then in the
// list's own order.
QVector<int> rank(const QVector<Candidate> &candidates, const QString &typed, RunOn runOn)
{
    QStringList words;
    for (const QString &part : typed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString word = pieces(part).join(QString());
        if (!word.isEmpty())
            words.append(word);
    }
    if (words.isEmpty())
        return {};
    QVector<QPair<int, int>> found; // (score, row)
    for (int row = 0; row < candidates.size(); ++row) {
        int total = 0;
        for (const QString &word : words) {
            const int s = score(word, candidates.at(row), runOn);
            if (s == 0) {
                total = 0;
                break;
            }
            total += s;
        }
        if (total > 0)
            found.append({total, row});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QVector<int> rows;
    rows.reserve(found.size());
    for (const auto &f : found)
        rows.append(f.second);
    return rows;
}

} // namespace

QVector<int> findWorkers(const QVector<Worker> &workers, const QString &typed)
{
    QVector<Candidate> candidates;
    candidates.reserve(workers.size());
    for (const Worker &w : workers) {
        Candidate c;
        addText(c, w.fio);
        c.codes.append(QString::number(w.id));
        const QString code = pieces(w.code).join(QString());
        if (!code.isEmpty() && !c.codes.contains(code))
            c.codes.append(code);
        candidates.append(c);
    }
    return rank(candidates, typed, RunOn::No);
}

QVector<int> findOperations(const QVector<Operation> &operations, const QString &typed)
{
    QVector<Candidate> candidates;
    candidates.reserve(operations.size());
    for (const Operation &o : operations) {
        Candidate c;
        addText(c, o.marka);
        addText(c, o.kind);
        addText(c, ids::productKindName(o.naimen));
        c.codes.append(QString::number(o.operId));
        c.groupCodes.append(QString::number(o.itemId));
        candidates.append(c);
    }
    return rank(candidates, typed, RunOn::Yes);
}

QString label(const Worker &worker)
{
    return worker.fio + QStringLiteral("  —  таб. № ")
           + (worker.code.isEmpty() || worker.code == QString::number(worker.id) ? QString::number(worker.id) : worker.code);
}

QString label(const Operation &operation)
{
    return operation.marka + QStringLiteral("; ") + operation.kind + QStringLiteral("; ")
           + ids::productKindName(operation.naimen);
}

QVector<Worker> readWorkers(TDataModule6 &data)
{
    Dataset list(data.ADO_DB);
    list.setSql(QStringLiteral("select p.id, p.fio, e.s_code from accounts_dep.person p "
                               "left join cmn_contractor.person e on e.id = p.id order by p.fio"));
    list.open();
    QVector<Worker> workers;
    workers.reserve(list.recordCount());
    for (list.first(); !list.eof(); list.next())
        workers.append({int(list.asInt(QStringLiteral("id"))), list.asString(QStringLiteral("fio")).trimmed(),
                        list.asString(QStringLiteral("s_code")).trimmed()});
    return workers;
}

QVector<Operation> readOperations(TDataModule6 &data)
{
    // The picker's own statement, so both offer the same operations at the same price.
    Dataset list(data.ADO_DB);
    list.setSqlLines(data.Oper->sqlLines());
    list.open();
    QVector<Operation> operations;
    operations.reserve(list.recordCount());
    for (list.first(); !list.eof(); list.next()) {
        const int id = int(list.asInt(QStringLiteral("id")));
        if (ids::isFatigueReserved(id))
            continue;
        operations.append({id, int(list.asInt(QStringLiteral("i_id"))), int(list.asInt(QStringLiteral("NAIMEN"))),
                           list.asFloat(QStringLiteral("cena")), list.asString(QStringLiteral("MARKA")).trimmed(),
                           list.asString(QStringLiteral("VID")).trimmed()});
    }
    return operations;
}

} // namespace typeahead
