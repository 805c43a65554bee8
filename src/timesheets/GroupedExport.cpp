// The sheet layout the grouped timesheets export: groups, their rows, totals.
#include "GroupedExport.h"

#include "data/Dataset.h"
#include "reports/ExcelWriter.h"
#include "widgets/Widgets.h"

namespace grouped {

void write(ExcelWriter &excel, Dataset &rows, widgets::ExportProgress &progress,
           const std::function<void(int row)> &writeRecord,
           const std::function<void(int row, bool grand)> &writeTotal)
{
    rows.first();
    // The first group's name goes into row 3 and its records start at row 4.
    excel.WriteCell(1, 1, 3, rows.asString(QStringLiteral("s_nom")).trimmed(), true, true, true);
    qint64 group = rows.asInt(QStringLiteral("id_nom"));
    int r = 4;
    for (; !rows.eof(); rows.next()) {
        // A new id_nom closes the group before it: its total goes on row r, the new group's name
        // on the next row, and its records follow. Rows must be sorted by group, because a group
        // that appears twice gets two headings.
        if (rows.asInt(QStringLiteral("id_nom")) != group) {
            writeTotal(r, false);
            ++r;
            excel.WriteCell(1, 1, r, rows.asString(QStringLiteral("s_nom")).trimmed(), true, true, true);
            group = rows.asInt(QStringLiteral("id_nom"));
            ++r;
        }
        writeRecord(r);
        ++r;
        // The progress count is the number of rows written since row 3.
        progress.wrote(r - 3);
    }
    // The last group's total, and then the grand total on the row after it.
    writeTotal(r, false);
    writeTotal(r + 1, true);
    progress.finish();
}

} // namespace grouped
