// Queries fetched whole into the client, walked, filtered and located there.
#include "Dataset.h"

#include <QHash>

#include "BulkRead.h"
#include "Connection.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

Dataset::Dataset(Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
}

Dataset::~Dataset() = default;

// Only a closed dataset fetches; opening an open one keeps its rows and place, so use refresh to
// read again.
void Dataset::open()
{
    if (m_active)
        return;
    fetch();
}

namespace {

// Shared by every Dataset; each fetch reads it anew, so setReadPath affects the next fetch, not
// rows already held.
Dataset::ReadPath s_readPath = Dataset::ReadPath::Bulk;

// Development check: every fetch read both ways and compared.
bool checkReads()
{
    // Read once per process; only the value 1 turns the check on.
    static const bool on = qEnvironmentVariableIntValue("SMENA_CHECK_READS") == 1;
    return on;
}

// The rows of a statement through the Qt driver, one value per call.
bulk_read::Rows rowsOf(QSqlQuery &query)
{
    // Names and meta types come from the record; each row then appends one value to every column,
    // and count is kept apart from the columns.
    bulk_read::Rows out;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i) {
        out.names.append(record.fieldName(i));
        out.types.append(record.field(i).metaType());
    }
    const int columns = out.names.size();
    for (const QMetaType &type : std::as_const(out.types))
        out.columns.append(ColumnValues(type));
    bulk_read::SharedTexts texts(columns);
    while (query.next()) {
        for (int c = 0; c < columns; ++c) {
            // The driver may report a null as a typed zero: keep it a null.
            if (query.isNull(c)) {
                out.columns[c].appendNull();
                continue;
            }
            const QVariant v = query.value(c);
            if (v.metaType().id() == QMetaType::QString)
                out.columns[c].appendText(texts.text(c, v.toString()));
            else
                out.columns[c].append(v);
        }
        ++out.count;
    }
    // A statement prepared once keeps no result set between its runs.
    query.finish();
    return out;
}

// Empty when the reads agree, else the first difference in this order: names, column types, row
// count, cells. Two nulls of one type match; a Double 1.5 against a QString "1.5" differs by type.
QString differenceBetween(const bulk_read::Rows &a, const bulk_read::Rows &b)
{
    if (a.names != b.names)
        return QStringLiteral("names %1 / %2").arg(a.names.join(QLatin1Char(',')), b.names.join(QLatin1Char(',')));
    for (int c = 0; c < a.types.size(); ++c)
        if (a.types.at(c) != b.types.at(c))
            return QStringLiteral("type of %1: %2 / %3").arg(a.names.at(c), QString::fromLatin1(a.types.at(c).name()),
                                                             QString::fromLatin1(b.types.at(c).name()));
    if (a.count != b.count)
        return QStringLiteral("%1 rows / %2").arg(a.count).arg(b.count);
    for (int r = 0; r < a.count; ++r)
        for (int c = 0; c < a.names.size(); ++c) {
            const QVariant x = a.columns.at(c).at(r);
            const QVariant y = b.columns.at(c).at(r);
            if (x.isNull() != y.isNull() || x.metaType() != y.metaType() || (!x.isNull() && x != y))
                return QStringLiteral("row %1, %2: %3 (%4) / %5 (%6)")
                    .arg(r)
                    .arg(a.names.at(c), x.toString(), QString::fromLatin1(x.metaType().name()), y.toString(),
                         QString::fromLatin1(y.metaType().name()));
        }
    return QString();
}

} // namespace

void Dataset::setReadPath(ReadPath path) { s_readPath = path; }


// Returns false before running anything when canBind refuses the positional values, so fetch reads
// through a Qt query instead.
bool Dataset::readInBulk(const QString &text, statement::Decimals decimals, bulk_read::Rows *rows)
{
    QStringList names;
    const QString rewritten = statement::rewritePlaceholders(text, &names);
    const QVector<QVariant> values = statement::positionalValues(names, m_params);
    if (!bulk_read::canBind(values))
        return false;
    bulk_read::Outcome outcome = bulk_read::Outcome::Read;
    // The attempt counts as failed only when the reader says Refused; without placeholders the
    // original text runs with no values.
    statement::runAttempts(*m_connection, text, [&](QString *failure) {
        outcome = bulk_read::read(*m_connection, names.isEmpty() ? text : rewritten, names.isEmpty() ? nullptr : &values,
                                  decimals, m_manyRows ? bulk_read::Whole::InPieces : bulk_read::Whole::AtOnce,
                                  rows, failure);
        return outcome != bulk_read::Outcome::Refused;
    });
    return outcome == bulk_read::Outcome::Read;
}

void Dataset::compareWithQuery(const QString &text, statement::Decimals decimals, const bulk_read::Rows &bulk)
{
    // Only a plain select may run twice: an insert or a delete returning
    // rows, a sequence or a select into would act a second time.
    static const QRegularExpression acts(QStringLiteral("\\b(nextval|returning|into)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A statement opening with anything but select (one opening with "with" included), or naming
    // one of those words anywhere, is left unchecked.
    if (!text.trimmed().startsWith(QLatin1String("select"), Qt::CaseInsensitive) || acts.match(text).hasMatch())
        return;
    // Read again through the Qt driver, outside the statement machinery (no
    // retry, no after-statement hook): a failure here proves nothing.
    QStringList names;
    const QString rewritten = statement::rewritePlaceholders(text, &names);
    QSqlQuery query(m_connection->database());
    query.setForwardOnly(true);
    // Follows decimals so both reads convert numbers alike.
    query.setNumericalPrecisionPolicy(decimals == statement::Decimals::Exact ? QSql::HighPrecision
                                                                           : QSql::LowPrecisionDouble);
    bool ok;
    if (names.isEmpty()) {
        ok = query.exec(text);
    } else {
        ok = query.prepare(rewritten);
        const QVector<QVariant> values = statement::positionalValues(names, m_params);
        for (int i = 0; ok && i < values.size(); ++i)
            query.bindValue(i, values.at(i));
        ok = ok && query.exec();
    }
    // A failed second read proves nothing and returns quietly; only a successful one that
    // disagrees aborts through qFatal.
    if (!ok)
        return;
    const QString difference = differenceBetween(bulk, rowsOf(query));
    if (!difference.isEmpty())
        qFatal("%s: the bulk read differs from the Qt driver's (%s) in\n%s", qPrintable(objectName()),
               qPrintable(difference), qPrintable(text));
}

void Dataset::fetch()
{
    discardEdits();
    const QString text = statementText();
    const statement::Decimals decimals = m_exactDecimals ? statement::Decimals::Exact : statement::Decimals::AsDouble;
    bulk_read::Rows rows;
    // Bulk only when the path is Bulk and readInBulk completes a Read; otherwise the text runs as
    // a Qt query. m_readInBlocks records which path this fetch took.
    m_readInBlocks = s_readPath == ReadPath::Bulk && readInBulk(text, decimals, &rows);
    if (m_readInBlocks) {
        if (checkReads())
            compareWithQuery(text, decimals, rows);
    } else {
        QSqlQuery query = statement::run(*m_connection, text, &m_params, true, decimals);
        rows = rowsOf(query);
    }
    // Double columns whose cells arrived as text get their points turned to commas, "1234.50"
    // becoming "1234,50"; cells of other types and nulls stay as read.
    if (m_exactDecimals) {
        for (int c = 0; c < rows.types.size(); ++c) {
            if (rows.types.at(c).id() != QMetaType::Double)
                continue;
            ColumnValues &column = rows.columns[c];
            for (int r = 0; r < rows.count; ++r) {
                const QVariant v = column.at(r);
                if (v.metaType().id() == QMetaType::QString && !v.isNull())
                    column.set(r, v.toString().replace(QLatin1Char('.'), QLatin1Char(',')));
            }
        }
    }

    // The rows are read in full before anyone hears of the reset: a slot
    // that runs the same statement again cannot take them from under us.
    emit aboutToReset();
    adoptFields(rows.names, rows.types);
    m_columns = std::move(rows.columns);
    m_rowCount = rows.count;
    m_active = true;
    m_current = 0;
    applyFilter();
    emit reset();
    emit currentChanged(currentRow());
}

// The index loop walks backwards so the lower column overwrites: names id and ID both map to 0.
void Dataset::adoptFields(const QStringList &names, const QVector<QMetaType> &types)
{
    m_fieldNames = names;
    m_fieldTypes = types;
    m_fieldIndex.clear();
    // The first of two equal names wins, as a reader by name expects.
    for (int i = names.size() - 1; i >= 0; --i)
        m_fieldIndex.insert(names.at(i).toLower(), i);
}

// Keeps field names, types and filter text, so fieldIndex still answers and value gives a typed
// null until the next open.
void Dataset::close()
{
    if (!m_active)
        return;
    discardEdits();
    emit aboutToReset();
    m_active = false;
    m_columns.clear();
    m_rowCount = 0;
    m_visible.clear();
    m_current = 0;
    m_eof = m_bof = true;
    emit reset();
    emit currentChanged(-1);
}

void Dataset::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

// The key comes from the current row before the fetch. After it, locate seeks that key among the
// visible rows, else setRecNo returns to the old number, clamped: on row 5 with key 42, if 42 now
// sits at row 3 it stands there; if 42 is gone and 4 rows remain, on row 4. A dataset that had no
// rows stays on its first.
void Dataset::refresh()
{
    if (!m_active) {
        open();
        return;
    }
    const int keyIndex = fieldIndex(m_keyField);
    const QVariant key = (keyIndex >= 0 && !m_visible.isEmpty()) ? valueAt(m_current, keyIndex) : QVariant();
    const int number = recNo();
    fetch();
    if (key.isValid() && !key.isNull() && locate(m_keyField, key))
        return;
    if (number > 0)
        setRecNo(number);
}

// The filter applies only when filtering is on and the parsed filter is not empty; an unknown name
// reads as an invalid QVariant. The place always returns to the first row, and eof is true only
// when nothing passed.
void Dataset::applyFilter()
{
    m_visible.clear();
    m_visible.reserve(m_rowCount);
    const bool useFilter = m_filtered && !m_filter.isEmpty();
    for (int r = 0; r < m_rowCount; ++r) {
        if (useFilter) {
            const auto reader = [&](const QString &name) {
                const int i = fieldIndex(name);
                return i >= 0 ? m_columns.at(i).at(r) : QVariant();
            };
            if (!m_filter.matches(reader))
                continue;
        }
        m_visible.append(r);
    }
    m_current = 0;
    m_bof = true;
    m_eof = m_visible.isEmpty();
}

// Clamps into the visible range, 10 with 4 rows landing on 3, and signals only a real move; with
// no rows it always signals -1.
void Dataset::moveTo(int row)
{
    if (m_visible.isEmpty()) {
        m_current = 0;
        m_eof = m_bof = true;
        emit currentChanged(-1);
        return;
    }
    const int old = m_current;
    m_current = qBound(0, row, int(m_visible.size()) - 1);
    if (old != m_current)
        emit currentChanged(m_current);
}

// eof is set when there are no rows, so a while-not-eof loop never starts.
void Dataset::first()
{
    moveTo(0);
    m_bof = true;
    m_eof = m_visible.isEmpty();
}

void Dataset::last()
{
    moveTo(m_visible.size() - 1);
    m_eof = true;
    m_bof = m_visible.isEmpty();
}

// At the last row eof is set without moving, so a read-then-next loop handles the last row once.
void Dataset::next()
{
    if (m_visible.isEmpty() || m_current >= m_visible.size() - 1) {
        m_eof = true;
        return;
    }
    moveTo(m_current + 1);
    m_bof = false;
    m_eof = false;
}

void Dataset::prior()
{
    if (m_visible.isEmpty() || m_current == 0) {
        m_bof = true;
        return;
    }
    moveTo(m_current - 1);
    m_bof = false;
    m_eof = false;
}

void Dataset::setRecNo(int number)
{
    setCurrentRow(number - 1);
}

// Unlike first and last, a jump leaves eof and bof both false whenever rows exist; setRecNo(0)
// clamps to the first row.
void Dataset::setCurrentRow(int row)
{
    moveTo(row);
    m_bof = m_visible.isEmpty();
    m_eof = m_visible.isEmpty();
}

int Dataset::fieldIndex(const QString &name) const
{
    return m_fieldIndex.value(name.toLower(), -1);
}

void Dataset::requireField(int index, const QString &name) const
{
    if (index < 0)
        throw DbError(QStringLiteral("%1: поле '%2' не найдено").arg(objectName(), name));
}

// An edit buffer, when a subclass has one, is read instead of the stored row. With no visible rows
// a null of the field's type comes back, so asInt and asFloat give 0.
QVariant Dataset::value(const QString &field) const
{
    const int i = fieldIndex(field);
    requireField(i, field);
    if (const QVector<QVariant> *buffer = editBuffer())
        return buffer->value(i);
    if (m_visible.isEmpty())
        return QVariant(m_fieldTypes.value(i));
    return m_columns.at(i).at(m_visible.at(m_current));
}

bool Dataset::isNull(const QString &field) const
{
    return value(field).isNull();
}

// A midnight date time shows as its date alone; doubles use the display locale with up to 15
// significant digits, 1234.5 showing as 1234,5.
QString Dataset::displayText(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    switch (v.metaType().id()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // No trailing zeros.
        return displayLocale().toString(v.toDouble(), 'g', 15);
    }
    default:
        return v.toString();
    }
}

QLocale Dataset::displayLocale()
{
    // Made once: reports format every cell with it.
    static const QLocale ru = [] {
        QLocale l(QLocale::Russian, QLocale::Russia);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return ru;
}

QString Dataset::asString(const QString &field) const { return displayText(value(field)); }

// Doubles round, 2.5 giving 3; text is retried with its comma as a point, so "12,6" gives 13, and
// unreadable text gives 0.
qint64 Dataset::asInt(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0;
    if (v.metaType().id() == QMetaType::Double)
        return qRound64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    return ok ? n : qRound64(v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble());
}

// Exact-decimal text such as "1234,50" fails the plain conversion and is retried with a point,
// giving 1234.5.
double Dataset::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

// Row is a visible index; out of range gives an invalid QVariant, and the edit buffer is not
// consulted.
QVariant Dataset::valueAt(int row, int field) const
{
    if (row < 0 || row >= m_visible.size() || field < 0 || field >= m_fieldNames.size())
        return QVariant();
    return m_columns.at(field).at(m_visible.at(row));
}

// Stored and parsed before the check, so a rejected text still shows in filter() when DbError is
// thrown. Rows are refiltered only when open and filtered; otherwise the filter waits until both
// hold.
void Dataset::setFilter(const QString &text)
{
    m_filterText = text;
    QString error;
    m_filter = RowFilter::parse(text, &error);
    if (!error.isEmpty())
        throw DbError(error);
    if (m_active && m_filtered) {
        emit aboutToReset();
        applyFilter();
        emit reset();
        emit currentChanged(currentRow());
    }
}

// Refilters an open dataset and returns to its first visible row; setting the same state again
// does nothing.
void Dataset::setFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (m_active) {
        emit aboutToReset();
        applyFilter();
        emit reset();
        emit currentChanged(currentRow());
    }
}

// Only visible rows, nulls skipped. When both sides are numeric and the cell is not text, they
// compare as doubles, so cell 42 matches "42". Otherwise the display text compares without case,
// so cell 1.5 matches "1,5". No match leaves the place unchanged.
bool Dataset::locate(const QString &field, const QVariant &wanted)
{
    const int i = fieldIndex(field);
    requireField(i, field);
    for (int r = 0; r < m_visible.size(); ++r) {
        const QVariant v = m_columns.at(i).at(m_visible.at(r));
        if (v.isNull())
            continue;
        bool match = false;
        bool okA = false;
        bool okB = false;
        const double a = v.toDouble(&okA);
        const double b = wanted.toDouble(&okB);
        if (okA && okB && v.metaType().id() != QMetaType::QString)
            match = a == b;
        else
            match = QString::compare(displayText(v), wanted.toString(), Qt::CaseInsensitive) == 0;
        if (match) {
            setCurrentRow(r);
            return true;
        }
    }
    return false;
}

// Missing values become typed nulls and extras are ignored; the row joins the visible end whether
// or not the filter would pass it. Emits nothing and keeps the current row.
int Dataset::appendRow(const QVector<QVariant> &values)
{
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c].append(values.value(c, QVariant(m_columns.at(c).type())));
    m_visible.append(m_rowCount++);
    return m_visible.size() - 1;
}

void Dataset::setRowValues(int sourceRow, const QVector<QVariant> &values)
{
    for (int c = 0; c < m_columns.size(); ++c)
        m_columns[c].set(sourceRow, values.value(c, QVariant(m_columns.at(c).type())));
}

QVector<QVariant> Dataset::rowValues(int sourceRow) const
{
    QVector<QVariant> values;
    values.reserve(m_columns.size());
    for (const ColumnValues &column : m_columns)
        values.append(column.at(sourceRow));
    return values;
}

// Later source indices drop by one so the visible list names the same rows: visible 0, 2, 3 minus
// source 2 gives 0, 2. The current index is not adjusted.
void Dataset::removeSourceRow(int source)
{
    for (ColumnValues &column : m_columns)
        column.remove(source);
    --m_rowCount;
    QVector<int> visible;
    for (int r : std::as_const(m_visible)) {
        if (r == source)
            continue;
        visible.append(r > source ? r - 1 : r);
    }
    m_visible = visible;
}
