// Reading whole result sets through the shared connection's ODBC handle, a block of rows per call.
#pragma once

#include "ColumnValues.h"
#include "Statement.h"

#include <QHash>
#include <QMetaType>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVector>

class Connection;

namespace bulk_read {

// A result set as a dataset keeps it: the column names and types, and each
// column's values.
struct Rows
{
    QStringList names;
    QVector<QMetaType> types;
    QVector<ColumnValues> columns;
    int count = 0;
};

// Texts repeat down a column (a worker's name, a mark, a kind): each distinct
// text is kept once and shared, while a column has few of them.
class SharedTexts
{
public:
    explicit SharedTexts(int columns) : m_seen(columns), m_last(columns), m_sharing(columns, true) {}
    QString text(int column, QStringView text);

    // A text's characters as a key, hashed cheaply: the texts are short and
    // the hash is asked once a cell.
    struct Key
    {
        QStringView text;
        bool operator==(const Key &other) const { return text == other.text; }
    };

private:
    static constexpr int Limit = 4096;
    QVector<QHash<Key, QString>> m_seen; // views into the kept texts
    QVector<QString> m_last;             // sorted lists repeat a text row after row
    QVector<bool> m_sharing;
};

size_t qHash(const SharedTexts::Key &key, size_t seed = 0) noexcept;

// The statements this reader prepared on one opening of a connection. They
// belong to that ODBC connection handle and are freed before it closes.
class PreparedStatements
{
public:
    explicit PreparedStatements(void *connectionHandle) : m_connection(connectionHandle) {}
    ~PreparedStatements();
    PreparedStatements(const PreparedStatements &) = delete;
    PreparedStatements &operator=(const PreparedStatements &) = delete;

    void *connectionHandle() const { return m_connection; }
    // The prepared statement of a text, for reading whole or through a cursor
    // (the driver decides which when preparing); null with a message when the
    // driver refuses it.
    void *prepared(const QString &text, bool inPieces, QString *message);
    // A statement handle for texts sent as they stand.
    void *direct(QString *message);

private:
    void *m_connection;
    QHash<QPair<QString, bool>, void *> m_prepared;
    void *m_direct = nullptr;
};

// Whether every value is of a type this reader binds (numbers, texts, days,
// yes/no and nulls); a statement with another goes through a Qt query.
bool canBind(const QVector<QVariant> &values);

enum class Outcome {
    Read,
    Refused,    // the driver's or server's message in *message
    Unsupported // nothing was run: a parameter of a type this reader does not bind, or no driver handle
};

// Runs a reading statement with positional markers (?) and their values in
// order — or, without values, the text as it stands — on the connection's
// own handle, so it sees the connection's open transaction. Values, nulls,
// types and names come out as the Qt SQL driver gives them (numeric columns
// as doubles, or as their exact texts with Decimals::Exact); texts longer than
// their bound buffer are read whole.
//
// In pieces, the driver reads the result through a cursor a block at a time
// instead of holding all of it at once: for results of many thousand rows,
// where the driver's copy would be the larger part of the memory a read takes.
enum class Whole { AtOnce, InPieces };
Outcome read(Connection &connection, const QString &text, const QVector<QVariant> *values,
             statement::Decimals decimals, Whole whole, Rows *rows, QString *message);

} // namespace bulk_read
