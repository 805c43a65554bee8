// Reading whole result sets through the shared connection's ODBC handle, a block of rows per call.
#include "BulkRead.h"

#include "Connection.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

// Windows' ODBC headers build on its own types.
#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace bulk_read {

// Only the viewed characters are hashed, so a Key over a cell's temporary view and a Key over a
// kept text hash alike, and text() can look a cell up without copying it.
size_t qHash(const SharedTexts::Key &key, size_t seed) noexcept
{
    // FNV-1a over the UTF-16 units.
    size_t h = 1469598103934665603ULL ^ seed;
    for (const QChar c : key.text) {
        h ^= c.unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

// Tries the cheapest source first: the column's previous text, then the column's table of distinct
// texts, and only then a fresh copy. A returned QString shares its characters with the kept one,
// so a column of 10,000 rows holding 12 names keeps 12 buffers.
QString SharedTexts::text(int column, QStringView view)
{
    QString &last = m_last[column];
    // The previous text starts null; without the isNull test an empty first cell would compare
    // equal to it and come back as a null QString instead of an empty one.
    if (!last.isNull() && QStringView(last) == view)
        return last;
    if (!m_sharing.at(column))
        return last = view.toString();
    QHash<Key, QString> &seen = m_seen[column];
    const auto known = seen.constFind(Key{view});
    if (known != seen.cend())
        return last = *known;
    QString kept = view.toString();
    if (seen.size() < Limit) {
        // The key views the kept text's characters, which never move.
        seen.insert(Key{QStringView(kept)}, kept);
    } else {
        // Past Limit (4096) distinct texts the column stops sharing for the rest of this read and
        // its table is freed; later cells are plain copies, still reusing the previous row's text
        // when it repeats.
        m_sharing[column] = false;
        seen.clear();
    }
    return last = kept;
}

namespace {

// What the driver said about a handle: every diagnostic record, as the Qt
// driver joins them.
QString diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    QStringList parts;
    // Records are numbered from 1; the loop stops at the first call that does not succeed, which
    // is how the end of the records shows.
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1];
        SQLWCHAR text[SQL_MAX_MESSAGE_LENGTH];
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(type, handle, record, state, &native, text, SQL_MAX_MESSAGE_LENGTH, &length);
        if (!SQL_SUCCEEDED(r))
            break;
        // The reported length is the whole message's, which can exceed the buffer when the text
        // was cut, so it is kept within the buffer and short of its terminator.
        length = std::clamp<SQLSMALLINT>(length, 0, SQL_MAX_MESSAGE_LENGTH - 1);
        parts.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(text), length));
    }
    return parts.join(QLatin1Char(' '));
}

QVector<SQLWCHAR> wideText(const QString &text)
{
    // One unit longer than the text and zero-filled, so the buffer ends in a terminator; callers
    // still pass text.size() as the length, not counting it.
    QVector<SQLWCHAR> wide(text.size() + 1, 0);
    // The memcpy copies QString's 16-bit units as they are, which only works when SQLWCHAR is two
    // bytes; otherwise the build stops here.
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "UTF-16 wide characters");
    std::memcpy(wide.data(), text.utf16(), size_t(text.size()) * sizeof(SQLWCHAR));
    return wide;
}

// One bound parameter: its value's bytes stay here until the statement ran.
struct Parameter
{
    // SQLBindParameter keeps pointers to data and indicator, so both must stay in place and
    // unchanged until the statement has executed.
    QByteArray data;
    // SQL_NULL_DATA for a null value, otherwise 0, or for a text its length in bytes.
    SQLLEN indicator = 0;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN size = 0;
};

template <typename T>
QByteArray bytesOf(const T &value)
{
    // The value's bytes in the machine's own order, as the driver reads a bound C value.
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

// A parameter bound as the Qt driver binds the same value, so the server
// sees the same types; false for a type it is not worth binding here.
bool makeParameter(const QVariant &value, Parameter *p)
{
    const bool null = !value.isValid() || value.isNull();
    p->indicator = null ? SQL_NULL_DATA : 0;
    const auto as = [p](SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size, QByteArray data) {
        p->cType = cType;
        p->sqlType = sqlType;
        p->size = size;
        p->data = std::move(data);
    };
    // An invalid QVariant is bound as a text, so a bare QVariant() goes to the server as a null
    // wide varchar.
    switch (value.isValid() ? value.metaType().id() : int(QMetaType::QString)) {
    case QMetaType::Int: as(SQL_C_SLONG, SQL_INTEGER, 15, bytesOf(SQLINTEGER(value.toInt()))); break;
    case QMetaType::UInt: as(SQL_C_ULONG, SQL_NUMERIC, 15, bytesOf(SQLUINTEGER(value.toUInt()))); break;
    case QMetaType::LongLong: as(SQL_C_SBIGINT, SQL_BIGINT, 20, bytesOf(qint64(value.toLongLong()))); break;
    case QMetaType::ULongLong: as(SQL_C_UBIGINT, SQL_BIGINT, 20, bytesOf(quint64(value.toULongLong()))); break;
    case QMetaType::Double: as(SQL_C_DOUBLE, SQL_DOUBLE, 15, bytesOf(value.toDouble())); break;
    case QMetaType::Bool: as(SQL_C_BIT, SQL_BIT, 1, bytesOf(static_cast<unsigned char>(value.toBool() ? 1 : 0))); break;
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        as(SQL_C_DATE, SQL_DATE, 0, bytesOf(DATE_STRUCT{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())}));
        break;
    }
    case QMetaType::QString: {
        // Texts as UTF-16, long ones as long texts, as Qt's driver sends them.
        const QString s = value.toString();
        QByteArray units(reinterpret_cast<const char *>(s.utf16()), s.size() * qsizetype(sizeof(SQLWCHAR)));
        // A null text keeps SQL_NULL_DATA; any other gets its byte count, e.g. "abc" gives 6.
        if (!null)
            p->indicator = units.size();
        const SQLULEN size = SQLULEN(units.size());
        // The limit is in bytes: a text of 127 UTF-16 units (254 bytes) stays a varchar, one of
        // 128 units (256 bytes) becomes a long varchar.
        as(SQL_C_WCHAR, size > 254 ? SQL_WLONGVARCHAR : SQL_WVARCHAR, size, std::move(units));
        break;
    }
    default:
        // Any other type, such as a date-time, time or byte array, is not bound here; read() then
        // answers Unsupported before anything runs.
        return false;
    }
    return true;
}

// How a bound cell's bytes are turned back into a value in read()'s fetch loop.
enum class Kind { Int32, UInt32, Int64, UInt64, Double, Text, Date, Time, Timestamp, Binary };

// One result column bound to an array of a block's values.
struct Column
{
    Kind kind = Kind::Text;
    // The type passed on to Rows::types and the column's ColumnValues.
    QMetaType type;
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN width = 0; // bytes of one value in the array
    // The block's values one after another, width bytes each, so row b starts at b * width.
    QByteArray values;
    // One length or SQL_NULL_DATA per row of the block, written by the driver on each fetch.
    QVector<SQLLEN> indicators;
};

// Texts of no declared length (psqlODBC reports them as long varchar of
// 8,190) get a modest buffer; a longer value is read whole on its own.
constexpr SQLULEN ShortTextLimit = 512;
// The buffer used when the declared length is 0 or above ShortTextLimit: a varchar(40) gets (40 +
// 1) * 2 = 82 bytes, a column reported as 8,190 long gets (128 + 1) * 2 = 258.
constexpr SQLULEN UndeclaredTextChars = 128;
// Upper bound for one block's arrays over all columns together, indicators included; read()
// divides it by a row's bytes to size the block.
constexpr SQLLEN BlockBytes = 2 * 1024 * 1024;

// Maps a column's ODBC type and declared size to the Qt type reported for it, the C type it is
// bound as, and the bytes one value takes in the block.
Column describe(SQLSMALLINT sqlType, SQLULEN size, bool isUnsigned, statement::Decimals decimals)
{
    Column c;
    // The column's type as Qt's driver reports it, and how its values are bound.
    const auto as = [&c](QMetaType::Type type, Kind kind, SQLSMALLINT cType, SQLLEN width) {
        c.type = QMetaType(type);
        c.kind = kind;
        c.cType = cType;
        c.width = width;
    };
    const auto text = [&](QMetaType::Type type, SQLULEN chars) {
        // One more character than asked for, for the terminator the driver writes, at two bytes
        // each.
        as(type, Kind::Text, SQL_C_WCHAR, SQLLEN((chars + 1) * sizeof(SQLWCHAR)));
    };
    switch (sqlType) {
    case SQL_DECIMAL:
    case SQL_NUMERIC:
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
        const QMetaType::Type type = sqlType == SQL_REAL ? QMetaType::Float : QMetaType::Double;
        // Qt's driver gives a real as its text, and any number so when exact.
        if (decimals == statement::Decimals::Exact || sqlType == SQL_REAL)
            text(type, 48);
        else
            as(type, Kind::Double, SQL_C_DOUBLE, sizeof(double));
        break;
    }
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIT:
    case SQL_TINYINT:
        // A tinyint is always bound as unsigned 32 bits; other small integers follow the driver's
        // unsigned flag. All of them take four bytes a cell.
        if (isUnsigned || sqlType == SQL_TINYINT)
            as(sqlType == SQL_SMALLINT ? QMetaType::UShort : QMetaType::UInt, Kind::UInt32, SQL_C_ULONG, sizeof(SQLUINTEGER));
        else
            as(sqlType == SQL_SMALLINT ? QMetaType::Short : QMetaType::Int, Kind::Int32, SQL_C_SLONG, sizeof(SQLINTEGER));
        break;
    case SQL_BIGINT:
        if (isUnsigned)
            as(QMetaType::ULongLong, Kind::UInt64, SQL_C_UBIGINT, sizeof(quint64));
        else
            as(QMetaType::LongLong, Kind::Int64, SQL_C_SBIGINT, sizeof(qint64));
        break;
    case SQL_DATE:
    case SQL_TYPE_DATE: as(QMetaType::QDate, Kind::Date, SQL_C_TYPE_DATE, sizeof(DATE_STRUCT)); break;
    case SQL_TIME:
    case SQL_TYPE_TIME: as(QMetaType::QTime, Kind::Time, SQL_C_TYPE_TIME, sizeof(TIME_STRUCT)); break;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP: as(QMetaType::QDateTime, Kind::Timestamp, SQL_C_TYPE_TIMESTAMP, sizeof(TIMESTAMP_STRUCT)); break;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    // A declared length from 1 to 512 is used as it is; 0 or anything longer falls back to 128
    // characters, and a longer value is then read whole.
    case SQL_GUID: text(QMetaType::QString, size > 0 && size <= ShortTextLimit ? size : UndeclaredTextChars); break;
    // Any type not listed is read as bytes with a 256-byte buffer; a longer value is read whole.
    default: as(QMetaType::QByteArray, Kind::Binary, SQL_C_BINARY, 256); break;
    }
    return c;
}

// A bound cell's value; the arrays are bytes, so it is copied out, not cast.
template <typename T>
T cellAs(const char *cell)
{
    T value;
    std::memcpy(&value, cell, sizeof value);
    return value;
}

// A value longer than its bound buffer, read whole from its row of the block.
bool readWhole(SQLHSTMT statement, SQLUSMALLINT rowInBlock, SQLUSMALLINT column, const Column &c, QVariant *value,
               QString *message)
{
    // Positions the block cursor on the row (1-based within the block) so that SQLGetData reads
    // that row's column.
    if (!SQL_SUCCEEDED(SQLSetPos(statement, rowInBlock, SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
        *message = diagnostics(SQL_HANDLE_STMT, statement);
        return false;
    }
    // Only texts and byte columns get here; texts are read as wide characters, anything else as
    // bytes.
    const SQLSMALLINT cType = c.kind == Kind::Binary ? SQL_C_BINARY : SQL_C_WCHAR;
    // The driver ends each text chunk with a two-byte terminator, so a chunk holds two bytes fewer
    // of text than its size.
    const SQLLEN terminator = cType == SQL_C_WCHAR ? SQLLEN(sizeof(SQLWCHAR)) : 0;
    QByteArray whole;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(statement, column, cType, chunk.data(), chunk.size(), &indicator);
        // SQL_NO_DATA means nothing is left, for instance once the last piece was taken.
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r)) {
            *message = diagnostics(SQL_HANDLE_STMT, statement);
            return false;
        }
        if (indicator == SQL_NULL_DATA) {
            *value = QVariant(c.type);
            return true;
        }
        const SQLLEN room = chunk.size() - terminator;
        // A full chunk is taken when the length is unknown or longer than the room; otherwise the
        // indicator is exactly what is left. A 150,000-byte text comes as 65,534, 65,534 and then
        // 18,932 bytes, the last call returning SQL_SUCCESS.
        const SQLLEN got = (indicator == SQL_NO_TOTAL || indicator > room) ? room : indicator;
        whole.append(chunk.constData(), got);
        if (r == SQL_SUCCESS)
            break;
    }
    if (cType == SQL_C_BINARY)
        *value = QVariant(whole);
    else
        *value = QVariant(QString::fromUtf16(reinterpret_cast<const char16_t *>(whole.constData()),
                                             whole.size() / qsizetype(sizeof(SQLWCHAR))));
    return true;
}

// Puts a statement back as it was prepared: no cursor, no bound columns or
// parameters, single rows.
void release(SQLHSTMT statement)
{
    // Closes the cursor before unbinding and resetting, so a prepared handle can run again; the
    // array size goes back to 1 and the fetched-count and status pointers, which point into
    // read()'s local variables, are cleared so the handle keeps no pointer to them.
    SQLFreeStmt(statement, SQL_CLOSE);
    SQLFreeStmt(statement, SQL_UNBIND);
    SQLFreeStmt(statement, SQL_RESET_PARAMS);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

// Releases the statement on every return from read() once a handle was obtained, including the
// refused ones.
struct Released
{
    SQLHSTMT statement;
    ~Released() { release(statement); }
};

// psqlODBC's own connection options: read results through a cursor, so many rows a fetch.
constexpr SQLINTEGER UseDeclareFetch = 65539;
constexpr SQLINTEGER DeclareFetchRows = 65541;
constexpr SQLLEN PieceRows = 2000;

// The driver reads through a cursor while this lives, and as before after.
// Another driver refuses the option, and reads whole as always.
class ReadInPieces
{
public:
    explicit ReadInPieces(SQLHDBC connection) : m_connection(connection)
    {
        // The previous values are read so the destructor can put them back; if a read fails, the
        // member's default (off, 100 rows) stays.
        SQLGetConnectAttr(connection, UseDeclareFetch, &m_wasOn, 0, nullptr);
        SQLGetConnectAttr(connection, DeclareFetchRows, &m_rows, 0, nullptr);
        // The row count is set before the cursor is switched on; the destructor restores only when
        // both settings succeeded.
        m_set = SQL_SUCCEEDED(SQLSetConnectAttr(connection, DeclareFetchRows, reinterpret_cast<SQLPOINTER>(PieceRows), 0))
             && SQL_SUCCEEDED(SQLSetConnectAttr(connection, UseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(1)), 0));
    }
    ~ReadInPieces()
    {
        if (!m_set)
            return;
        SQLSetConnectAttr(m_connection, UseDeclareFetch, reinterpret_cast<SQLPOINTER>(SQLLEN(m_wasOn)), 0);
        SQLSetConnectAttr(m_connection, DeclareFetchRows, reinterpret_cast<SQLPOINTER>(SQLLEN(m_rows)), 0);
    }
    ReadInPieces(const ReadInPieces &) = delete;
    ReadInPieces &operator=(const ReadInPieces &) = delete;

private:
    SQLHDBC m_connection;
    SQLINTEGER m_wasOn = 0;
    SQLINTEGER m_rows = 100;
    bool m_set = false;
};

// Null with the connection handle's diagnostics when the driver cannot allocate a statement.
SQLHSTMT newStatement(void *connectionHandle, QString *message)
{
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(connectionHandle), &statement))) {
        *message = diagnostics(SQL_HANDLE_DBC, static_cast<SQLHDBC>(connectionHandle));
        return SQL_NULL_HSTMT;
    }
    return statement;
}

} // namespace

// Frees every cached prepared handle and the direct one, if it was made.
PreparedStatements::~PreparedStatements()
{
    for (void *statement : std::as_const(m_prepared))
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    if (m_direct)
        SQLFreeHandle(SQL_HANDLE_STMT, m_direct);
}

// Keyed by text and mode together, so the same text used once whole and once in pieces gets two
// handles, each prepared under its own setting.
void *PreparedStatements::prepared(const QString &text, bool inPieces, QString *message)
{
    const QPair<QString, bool> key(text, inPieces);
    // A cached handle is reused without preparing it again; its parameters are bound anew by
    // read().
    if (void *known = m_prepared.value(key))
        return known;
    SQLHSTMT statement = newStatement(m_connection, message);
    if (!statement)
        return nullptr;
    QVector<SQLWCHAR> wide = wideText(text);
    // The length is in UTF-16 units and leaves out the terminator.
    if (!SQL_SUCCEEDED(SQLPrepareW(statement, wide.data(), SQLINTEGER(text.size())))) {
        *message = diagnostics(SQL_HANDLE_STMT, statement);
        // A refused text is freed and not cached, so the next call prepares it again.
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return nullptr;
    }
    m_prepared.insert(key, statement);
    return statement;
}

void *PreparedStatements::direct(QString *message)
{
    // One handle made on first use and shared by every direct text; if making it fails it stays
    // null and the next call tries again.
    if (!m_direct)
        m_direct = newStatement(m_connection, message);
    return m_direct;
}

// Converts each value into one scratch Parameter and stops at the first that cannot be bound; an
// empty list is bindable.
bool canBind(const QVector<QVariant> &values)
{
    Parameter p;
    for (const QVariant &v : values)
        if (!makeParameter(v, &p))
            return false;
    return true;
}

Outcome read(Connection &connection, const QString &text, const QVector<QVariant> *values,
             statement::Decimals decimals, Whole whole, Rows *out, QString *message)
{
    // Every value is converted before the connection is touched, so a single unbindable value
    // returns Unsupported with nothing run. Without a values pointer there are no parameters and
    // the text runs directly.
    QVector<Parameter> parameters(values ? values->size() : 0);
    for (int i = 0; i < parameters.size(); ++i)
        if (!makeParameter(values->at(i), &parameters[i]))
            return Outcome::Unsupported;
    PreparedStatements *statements = connection.bulkStatements();
    if (!statements)
        return Outcome::Unsupported;

    // Declared first, so the statement is put back (its cursor closed)
    // before the driver reads whole again.
    std::optional<ReadInPieces> pieces;
    if (whole == Whole::InPieces)
        pieces.emplace(static_cast<SQLHDBC>(statements->connectionHandle()));
    // Any values pointer, even an empty list, takes the prepared path; only a null pointer takes
    // the direct handle.
    SQLHSTMT statement = values ? statements->prepared(text, whole == Whole::InPieces, message) : statements->direct(message);
    if (!statement)
        return Outcome::Refused;
    const Released released{statement};
    const auto refused = [&] {
        *message = diagnostics(SQL_HANDLE_STMT, statement);
        return Outcome::Refused;
    };

    SQLRETURN r;
    if (values) {
        for (int i = 0; i < parameters.size(); ++i) {
            Parameter &p = parameters[i];
            // Each marker, numbered from 1, is bound to its Parameter's bytes and indicator; the
            // parameters vector is not resized afterwards, so those addresses hold until
            // SQLExecute.
            r = SQLBindParameter(statement, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, p.cType, p.sqlType, p.size, 0,
                                 p.data.data(), SQLLEN(p.data.size()), &p.indicator);
            if (!SQL_SUCCEEDED(r))
                return refused();
        }
        r = SQLExecute(statement);
    } else {
        QVector<SQLWCHAR> wide = wideText(text);
        r = SQLExecDirectW(statement, wide.data(), SQLINTEGER(text.size()));
    }
    // SQL_NO_DATA is accepted, as for a statement that touched no rows; the result's columns are
    // still counted.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA)
        return refused();

    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(statement, &count)))
        return refused();
    Rows rows;
    QVector<Column> columns;
    SQLLEN rowBytes = 0;
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeColW(statement, i, name, 256, &nameLength, &sqlType, &size, &digits, &nullable)))
            return refused();
        SQLLEN isUnsigned = SQL_FALSE;
        // If the attribute cannot be read, isUnsigned stays false and the column is taken as
        // signed.
        SQLColAttributeW(statement, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned);
        // The reported name length can exceed the 256-unit buffer, so it is clamped to what the
        // buffer holds.
        rows.names.append(QString::fromUtf16(reinterpret_cast<const char16_t *>(name), std::clamp<SQLSMALLINT>(nameLength, 0, 255)));
        Column c = describe(sqlType, size, isUnsigned == SQL_TRUE, decimals);
        rows.types.append(c.type);
        rows.columns.append(ColumnValues(c.type));
        // A row's share of the block: each column's value width plus its eight-or-so-byte
        // indicator.
        rowBytes += c.width + SQLLEN(sizeof(SQLLEN));
        columns.append(std::move(c));
    }
    // A statement without a result set gives empty Rows with count 0, still reported as Read.
    if (columns.isEmpty()) {
        *out = std::move(rows);
        return Outcome::Read;
    }

    // The driver holds the whole result once executed and knows its size: a
    // short list gets arrays as long as itself, not a block's worth of pages.
    SQLLEN resultRows = 0;
    // An unknown or non-positive count is taken as 1000 rows.
    if (!SQL_SUCCEEDED(SQLRowCount(statement, &resultRows)) || resultRows <= 0)
        resultRows = 1000;
    // Block rows are the 2 MiB budget divided by a row's bytes, no more than the result's rows,
    // and between 1 and 1000. With an int, a double and a varchar(40) and 8-byte indicators a row
    // is 12 + 16 + 90 = 118 bytes, giving 17,772; a 250-row result then gets 250 rows a block, a
    // 50,000-row one gets 1000.
    const SQLULEN block = SQLULEN(
        std::clamp<SQLLEN>(std::min<SQLLEN>(BlockBytes / std::max<SQLLEN>(rowBytes, 1), resultRows), 1, 1000));
    for (ColumnValues &column : rows.columns)
        column.reserve(int(std::min<SQLLEN>(resultRows, 1 << 20)));
    for (int i = 0; i < columns.size(); ++i) {
        Column &c = columns[i];
        c.values = QByteArray(qsizetype(c.width * SQLLEN(block)), Qt::Uninitialized);
        c.indicators.resize(qsizetype(block));
        if (!SQL_SUCCEEDED(SQLBindCol(statement, SQLUSMALLINT(i + 1), c.cType, c.values.data(), c.width,
                                      c.indicators.data())))
            return refused();
    }
    SQLULEN fetched = 0;
    QVector<SQLUSMALLINT> status(static_cast<qsizetype>(block));
    // Column-wise binding keeps each column's values contiguous, which is what the cell address b
    // * width relies on.
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0);
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0)))
        return refused();
    // Both pointers refer to locals of this call; release() clears them when the statement is put
    // back.
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0);

    // One table of distinct texts per column, living only for this read.
    SharedTexts texts(columns.size());
    for (;;) {
        // Each call fills up to block rows and sets fetched to how many it wrote.
        r = SQLFetchScroll(statement, SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return refused();
        for (SQLULEN b = 0; b < fetched; ++b) {
            // An error on any row refuses the whole read; rows marked as no row are skipped and
            // not counted.
            if (status.at(qsizetype(b)) == SQL_ROW_ERROR)
                return refused();
            if (status.at(qsizetype(b)) == SQL_ROW_NOROW)
                continue;
            for (int i = 0; i < columns.size(); ++i) {
                const Column &c = columns.at(i);
                ColumnValues &column = rows.columns[i];
                const SQLLEN indicator = c.indicators.at(qsizetype(b));
                if (indicator == SQL_NULL_DATA) {
                    column.appendNull();
                    continue;
                }
                // The cell's bytes inside this fetch's block; the next fetch overwrites them.
                const char *cell = c.values.constData() + SQLLEN(b) * c.width;
                switch (c.kind) {
                case Kind::Int32: column.append(QVariant(int(cellAs<SQLINTEGER>(cell)))); break;
                case Kind::UInt32: column.append(QVariant(uint(cellAs<SQLUINTEGER>(cell)))); break;
                case Kind::Int64: column.append(QVariant(qlonglong(cellAs<qint64>(cell)))); break;
                case Kind::UInt64: column.append(QVariant(qulonglong(cellAs<quint64>(cell)))); break;
                case Kind::Double: column.append(QVariant(cellAs<double>(cell))); break;
                case Kind::Date: {
                    const auto d = cellAs<DATE_STRUCT>(cell);
                    column.append(QVariant(QDate(d.year, d.month, d.day)));
                    break;
                }
                case Kind::Time: {
                    const auto t = cellAs<TIME_STRUCT>(cell);
                    column.append(QVariant(QTime(t.hour, t.minute, t.second)));
                    break;
                }
                case Kind::Timestamp: {
                    // Local time, as Qt's driver makes it.
                    const auto t = cellAs<TIMESTAMP_STRUCT>(cell);
                    column.append(QVariant(QDateTime(QDate(t.year, t.month, t.day),
                                                     QTime(t.hour, t.minute, t.second, int(t.fraction / 1000000)))));
                    break;
                }
                case Kind::Text:
                case Kind::Binary: {
                    // Room for text excludes the terminator: a 128-character buffer of 258 bytes
                    // holds 256 bytes of text, so a 300-character value (600 bytes) is read whole.
                    const SQLLEN room = c.width - (c.kind == Kind::Text ? SQLLEN(sizeof(SQLWCHAR)) : 0);
                    if (indicator == SQL_NO_TOTAL || indicator > room) {
                        QVariant whole;
                        if (!readWhole(statement, SQLUSMALLINT(b + 1), SQLUSMALLINT(i + 1), c, &whole, message))
                            return Outcome::Refused;
                        column.append(whole);
                    } else if (c.kind == Kind::Binary) {
                        column.append(QVariant(QByteArray(cell, qsizetype(indicator))));
                    } else {
                        // The indicator counts bytes, so it is halved to UTF-16 units; the view
                        // points into the block, and SharedTexts hands back a QString that owns or
                        // shares its own copy.
                        column.appendText(texts.text(i, QStringView(reinterpret_cast<const char16_t *>(cell),
                                                                    qsizetype(indicator) / qsizetype(sizeof(SQLWCHAR)))));
                    }
                    break;
                }
                }
            }
            // Counts only rows that were appended, not skipped ones.
            ++rows.count;
        }
    }
    *out = std::move(rows);
    return Outcome::Read;
}

} // namespace bulk_read
