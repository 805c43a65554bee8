// Spreadsheet exports: workbooks written with libxlsxwriter and opened for the user.
#include "ExcelWriter.h"

#include "reports/OutputFile.h"
#include "widgets/Diagnostics.h"
#include "widgets/Dialogs.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QVector>

#include <xlsxwriter.h>

#include <charconv>
#include <cerrno>
#include <stdexcept>

namespace {

QString g_exportFolder;
bool g_handOver = true;

// Spreadsheet limits: a cell outside them cannot be written.
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;

quint64 cellKey(int row, int column) { return (quint64(row) << 16) | quint64(column); }

// A text that a spreadsheet would read as a number when typed into a cell:
// decimal comma (the client's locale) or point, optional sign, no grouping.
bool readsAsNumber(const QString &text, double *value)
{
    // Most texts are short; anything longer is not a number a sheet would take.
    char buffer[32];
    int length = 0;
    int digits = 0;
    int separators = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') && (length == 0 || digits == 0))
            continue; // leading blanks
        if (length >= int(sizeof buffer) - 1)
            return false;
        if (c.isDigit() && c.unicode() < 128) {
            ++digits;
            buffer[length++] = char(c.unicode());
        } else if (c == QLatin1Char(',') || c == QLatin1Char('.')) {
            ++separators;
            buffer[length++] = '.';
        } else if (length == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))) {
            if (c == QLatin1Char('-'))
                buffer[length++] = '-';
        } else {
            return false;
        }
    }
    if (digits == 0 || separators > 1)
        return false;
    const auto result = std::from_chars(buffer, buffer + length, *value);
    return result.ec == std::errc() && result.ptr == buffer + length;
}

void message(const QString &text, const QString &title)
{
    dialogs::message(text, title, dialogs::Icon::Error);
}

} // namespace

struct ExcelWriter::Workbook
{
    // reserved: an empty file holds the workbook's new name in the exports
    // folder. Such a workbook dropped unfinished is still saved there, as an
    // open workbook would be kept; a command-line export's is not.
    Workbook(const QString &target, bool reserved) : path(target), output(target), reserved(reserved) {}

    QString path;                     // where the workbook goes
    OutputFile output;                // where it is written until complete
    const bool reserved;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *formats[4] = {};     // plain, bold, text, text + bold
    QSet<quint64> textCells;          // cells given the text format
    QSet<quint64> boldCells;          // cells last written bold
    QVector<int> longest;             // longest text written, by column - 1
    QSet<int> fitted;                 // columns to fit when saved

    ~Workbook()
    {
        if (book && reserved)
            close();
        else if (book)
            discard();
    }
    // Writes the workbook and puts it in its place; the error text, empty
    // when it is there.
    QString close()
    {
        lxw_error result;
        {
            // libxlsxwriter says what failed in English on standard error;
            // the user reads ours.
            diagnostics::QuietStandardError quiet;
            result = workbook_close(book);
        }
        const int cause = errno;
        book = nullptr;
        if (result != LXW_NO_ERROR)
            output.fail(cause);
        if (output.commit())
            return {};
        discard();
        return output.error();
    }
    // Drops what was written; a reserved name is free again.
    void discard()
    {
        if (book)
            lxw_workbook_free(book);
        book = nullptr;
        if (reserved)
            QFile::remove(path);
    }
    lxw_format *format(bool text, bool bold)
    {
        // The default format stays a null format: an empty format object
        // would be looked up anew for every cell when the file is written.
        if (!text && !bold)
            return nullptr;
        const int i = (text ? 2 : 0) + (bold ? 1 : 0);
        if (!formats[i]) {
            formats[i] = workbook_add_format(book);
            if (bold)
                format_set_bold(formats[i]);
            if (text)
                format_set_num_format(formats[i], "@");
        }
        return formats[i];
    }
};

ExcelWriter::ExcelWriter() = default;
ExcelWriter::~ExcelWriter() = default;

void ExcelWriter::setExportFolder(const QString &folder) { g_exportFolder = folder; }

QString ExcelWriter::exportFolder()
{
    if (!g_exportFolder.isEmpty())
        return g_exportFolder;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Смена"));
}

void ExcelWriter::setHandOver(bool handOver) { g_handOver = handOver; }

void ExcelWriter::setTargetFile(const QString &path)
{
    // A workbook the last export left unfinished is not written anywhere.
    if (m_book && !m_target.isEmpty())
        m_book.reset();
    m_target = path;
    m_error.clear();
}

void ExcelWriter::fail(const QString &text, const QString &title)
{
    if (m_target.isEmpty())
        message(text, title);
    else if (m_error.isEmpty())
        m_error = text;
}

int ExcelWriter::OpenWorkbook(const QString &fileName)
{
    m_book.reset();

    const QDir folder(m_target.isEmpty() ? exportFolder() : QFileInfo(m_target).absolutePath());
    QString path = m_target;
    if (path.isEmpty()) {
        // Named by what it holds, else by the time; never over an earlier file.
        QString stem = fileName.simplified();
        stem.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("-"));
        if (stem.isEmpty())
            stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        path = folder.filePath(stem + QStringLiteral(".xlsx"));
        for (int n = 2; QFileInfo::exists(path); ++n)
            path = folder.filePath(QStringLiteral("%1 (%2).xlsx").arg(stem).arg(n));
    }

    // A new name in the exports folder is reserved now, so no other export
    // takes it; the complete workbook replaces the empty file.
    if (m_target.isEmpty()) {
        QFile reserve(path);
        if (!folder.mkpath(QStringLiteral(".")) || !reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            message(QStringLiteral("Невозможно открыть Microsoft Excel."), QStringLiteral("Ошибка"));
            message(QStringLiteral("Ошибка открытия файла Microsoft Excel."), QStringLiteral("Ошибка"));
            return -1;
        }
    }
    auto book = std::make_unique<Workbook>(path, m_target.isEmpty());
    const auto abandon = [&](const QString &text) {
        book->discard();
        book.reset();
        fail(text, QStringLiteral("Ошибка"));
        return -1;
    };
    if (!book->output.open())
        return abandon(book->output.error());
    book->book = workbook_new(QFile::encodeName(book->output.path()).constData());
    if (book->book)
        book->sheet = workbook_add_worksheet(book->book, "Лист1");
    if (!book->sheet)
        return abandon(QStringLiteral("Ошибка открытия файла Microsoft Excel."));
    m_book = std::move(book);
    return 1;
}

int ExcelWriter::SetVisible(bool visible)
{
    if (!m_book || !visible)
        return 1;
    const QString path = m_book->path;
    if (const QString error = saveWorkbook(); !error.isEmpty()) {
        // A command-line export reads it from lastError(); in a window it
        // reaches the error dialog like any failed action.
        if (!m_target.isEmpty()) {
            fail(error, QStringLiteral("Ошибка"));
            return 1;
        }
        throw std::runtime_error(error.toStdString());
    }
    m_saved.append(path);
    if (!m_target.isEmpty())
        return 1;
    if (g_handOver)
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    // Whether or not a spreadsheet application took it, the user learns where
    // the workbook is and, where the desktop can, opens its folder.
    dialogs::fileSaved(path, QStringLiteral("Excel"));
    return 1;
}

QString ExcelWriter::saveWorkbook()
{
    Workbook &b = *m_book;
    for (int column : std::as_const(b.fitted)) {
        // About one character width per character, a little more for bold.
        const double width = qBound(8.43, b.longest.value(column - 1) * 1.1 + 2.0, 255.0);
        worksheet_set_column(b.sheet, lxw_col_t(column - 1), lxw_col_t(column - 1), width, nullptr);
    }
    const QString error = b.close();
    m_book.reset();
    return error;
}

int ExcelWriter::WriteCell(int sheet, int column, int row, const QString &text, bool textFormat, bool fitColumn,
                           bool bold)
{
    return write(sheet, column, row, text, true, textFormat, fitColumn, bold);
}

int ExcelWriter::WriteCell(int sheet, int column, int row, const QString &text, int flag)
{
    Q_UNUSED(flag);
    return write(sheet, column, row, text, false, false, false, false);
}

int ExcelWriter::write(int sheet, int column, int row, const QString &text, bool full, bool textFormat,
                       bool fitColumn, bool bold)
{
    if (text.isEmpty())
        return 1;
    const auto where = [&] {
        return QStringLiteral("Ошибка при записи: лист %1, столбец %2, строка %3").arg(sheet).arg(column).arg(row);
    };
    if (!m_book || sheet != 1) {
        fail(where(), QStringLiteral("Ошибочный номер листа Microsoft Excel"));
        return -1;
    }
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns) {
        fail(where(), QStringLiteral("Ошибка Microsoft Excel"));
        return -1;
    }
    Workbook &b = *m_book;
    const quint64 key = cellKey(row, column);
    // The text format, once set, stays with the cell.
    if (full && textFormat)
        b.textCells.insert(key);
    const bool isText = !b.textCells.isEmpty() && b.textCells.contains(key);
    // The full form sets bold on every write; the plain form keeps the font.
    if (full) {
        if (bold)
            b.boldCells.insert(key);
        else if (!b.boldCells.isEmpty())
            b.boldCells.remove(key);
    }
    const bool isBold = full ? bold : (!b.boldCells.isEmpty() && b.boldCells.contains(key));
    lxw_format *format = b.format(isText, isBold);

    const lxw_row_t r = lxw_row_t(row - 1);
    const lxw_col_t c = lxw_col_t(column - 1);
    double number = 0;
    lxw_error result;
    if (!isText && readsAsNumber(text, &number))
        result = worksheet_write_number(b.sheet, r, c, number, format);
    else
        result = worksheet_write_string(b.sheet, r, c, text.toUtf8().constData(), format);
    if (result != LXW_NO_ERROR) {
        fail(where(), QStringLiteral("Ошибка Microsoft Excel"));
        return -1;
    }
    if (b.longest.size() < column)
        b.longest.resize(column, 0);
    int &longest = b.longest[column - 1];
    longest = qMax(longest, int(text.size()));
    // Every written column fits its contents, the plain form's too: long
    // texts would otherwise run over their neighbours.
    Q_UNUSED(fitColumn);
    b.fitted.insert(column);
    return 1;
}

ExcelWriter &sharedExcelWriter()
{
    static ExcelWriter writer;
    return writer;
}
