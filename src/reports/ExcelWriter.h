// Spreadsheet exports: workbooks written with libxlsxwriter and opened for the user.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

// The one component through which exports produce spreadsheets. There is no
// Excel to automate here: the writer builds the workbook itself and, when it
// is made visible, saves it as an .xlsx file in the exports folder and hands
// it to the desktop's spreadsheet application. Results: 1 success, -1 failure.
class ExcelWriter
{
public:
    ExcelWriter();
    ~ExcelWriter();
    ExcelWriter(const ExcelWriter &) = delete;
    ExcelWriter &operator=(const ExcelWriter &) = delete;

    // Starts a new workbook, saved as fileName.xlsx in the exports folder
    // ("… (2).xlsx" when that is taken; the time when no name is given). A
    // workbook started earlier and not yet shown is kept as a file of its own.
    int OpenWorkbook(const QString &fileName);
    // true saves the workbook and opens it in the spreadsheet application.
    int SetVisible(bool visible);
    // Writes a text; the full form sets the text format "@" before the value,
    // fits the column after it and sets bold on every write. Empty texts are
    // skipped. A text that reads as a number is stored as a number unless the
    // cell has the text format.
    int WriteCell(int sheet, int column, int row, const QString &text, bool textFormat, bool fitColumn, bool bold);
    // Writes the value only; the flag is not used.
    int WriteCell(int sheet, int column, int row, const QString &text, int flag);

    // Files saved by this writer, oldest first.
    QStringList savedFiles() const { return m_saved; }

    // Where exports go (default: "Смена" in the user's documents) and whether
    // saved files are handed to the spreadsheet application (tests turn it off).
    static void setExportFolder(const QString &folder);
    static QString exportFolder();
    static void setHandOver(bool handOver);

    // From now on every workbook goes to exactly this file, and the writer
    // says nothing: no box, no spreadsheet application (a command-line
    // export). What went wrong is in lastError(). Empty: back to normal.
    void setTargetFile(const QString &path);
    QString lastError() const { return m_error; }

private:
    void fail(const QString &text, const QString &title);
    struct Workbook;
    int write(int sheet, int column, int row, const QString &text, bool full, bool textFormat, bool fitColumn,
              bool bold);
    QString saveWorkbook();

    std::unique_ptr<Workbook> m_book;
    QStringList m_saved;
    QString m_target;
    QString m_error;
};

// The program's one writer, shared by every export.
ExcelWriter &sharedExcelWriter();
