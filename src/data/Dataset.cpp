// Queries fetched whole into the client, walked, filtered and located there.
#include "Dataset.h"

#include <QHash>

#include "Connection.h"
#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

Dataset::Dataset(Connection *connection, QObject *parent)
    : QObject(parent), m_connection(connection)
{
}

Dataset::~Dataset() = default;

void Dataset::open()
{
    if (m_active)
        return;
    fetch();
}

void Dataset::fetch()
{
    discardEdits();
    QSqlQuery query = statement::run(*m_connection, statementText(), &m_params, true,
                                     m_exactDecimals ? statement::Decimals::Exact : statement::Decimals::AsDouble);

    // The rows are read in full before anyone hears of the reset: a slot
    // that runs the same statement again cannot take them from under us.
    const QSqlRecord record = query.record();
    QStringList names;
    QVector<QMetaType> types;
    for (int i = 0; i < record.count(); ++i) {
        names.append(record.fieldName(i));
        types.append(record.field(i).metaType());
    }
    QVector<QVector<QVariant>> rows;
    const int columns = names.size();
    // Texts repeat down a column (a worker's name, a mark, a kind): each
    // distinct text is kept once and shared, while a column has few of them.
    constexpr int SharedTexts = 4096;
    QVector<QHash<QString, QVariant>> texts(columns);
    QVector<bool> sharing(columns, true);
    while (query.next()) {
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c) {
            QVariant v = query.value(c);
            // The driver may report a null as a typed zero: keep it a null.
            if (query.isNull(c))
                v = QVariant(types.at(c));
            else if (m_exactDecimals && v.metaType().id() == QMetaType::QString
                     && types.at(c).id() == QMetaType::Double)
                v = v.toString().replace(QLatin1Char('.'), QLatin1Char(','));
            if (sharing.at(c) && v.metaType().id() == QMetaType::QString) {
                QHash<QString, QVariant> &seen = texts[c];
                const auto known = seen.constFind(v.toString());
                if (known != seen.cend())
                    v = *known;
                else if (seen.size() < SharedTexts)
                    seen.insert(v.toString(), v);
                else
                    sharing[c] = false;
            }
            row[c] = v;
        }
        rows.append(std::move(row));
    }
    // A statement prepared once keeps no result set between its runs.
    query.finish();

    emit aboutToReset();
    adoptFields(names, types);
    m_rows = std::move(rows);
    m_active = true;
    m_current = 0;
    applyFilter();
    emit reset();
    emit currentChanged(currentRow());
}

void Dataset::adoptFields(const QStringList &names, const QVector<QMetaType> &types)
{
    m_fieldNames = names;
    m_fieldTypes = types;
    m_fieldIndex.clear();
    // The first of two equal names wins, as a reader by name expects.
    for (int i = names.size() - 1; i >= 0; --i)
        m_fieldIndex.insert(names.at(i).toLower(), i);
}

void Dataset::close()
{
    if (!m_active)
        return;
    discardEdits();
    emit aboutToReset();
    m_active = false;
    m_rows.clear();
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

void Dataset::applyFilter()
{
    m_visible.clear();
    m_visible.reserve(m_rows.size());
    const bool useFilter = m_filtered && !m_filter.isEmpty();
    for (int r = 0; r < m_rows.size(); ++r) {
        if (useFilter) {
            const auto &row = m_rows.at(r);
            const auto reader = [&](const QString &name) {
                const int i = fieldIndex(name);
                return i >= 0 ? row.at(i) : QVariant();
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

QVariant Dataset::value(const QString &field) const
{
    const int i = fieldIndex(field);
    requireField(i, field);
    if (const QVector<QVariant> *buffer = editBuffer())
        return buffer->value(i);
    if (m_visible.isEmpty())
        return QVariant(m_fieldTypes.value(i));
    return m_rows.at(m_visible.at(m_current)).at(i);
}

bool Dataset::isNull(const QString &field) const
{
    return value(field).isNull();
}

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
    QLocale ru(QLocale::Russian, QLocale::Russia);
    ru.setNumberOptions(QLocale::OmitGroupSeparator);
    return ru;
}

QString Dataset::asString(const QString &field) const { return displayText(value(field)); }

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

double Dataset::asFloat(const QString &field) const
{
    const QVariant v = value(field);
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : v.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
}

QVariant Dataset::valueAt(int row, int field) const
{
    if (row < 0 || row >= m_visible.size() || field < 0 || field >= m_fieldNames.size())
        return QVariant();
    return m_rows.at(m_visible.at(row)).at(field);
}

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

bool Dataset::locate(const QString &field, const QVariant &wanted)
{
    const int i = fieldIndex(field);
    requireField(i, field);
    for (int r = 0; r < m_visible.size(); ++r) {
        const QVariant v = m_rows.at(m_visible.at(r)).at(i);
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

int Dataset::appendRow(const QVector<QVariant> &values)
{
    m_rows.append(values);
    m_visible.append(m_rows.size() - 1);
    return m_visible.size() - 1;
}

void Dataset::removeSourceRow(int source)
{
    m_rows.remove(source);
    QVector<int> visible;
    for (int r : std::as_const(m_visible)) {
        if (r == source)
            continue;
        visible.append(r > source ? r - 1 : r);
    }
    m_visible = visible;
}
