// The sheet layout the grouped timesheets export: groups, their rows, totals.
#pragma once

#include <functional>

class Dataset;
class ExcelWriter;
namespace widgets {
class ExportProgress;
}

namespace grouped {

// Writes the rows of the open dataset, grouped by id_nom, from sheet row 3:
// each group's name (s_nom) in column 1 of the row above its records, a
// total line after them, and the grand total after the last group. The
// records go through writeRecord(row); writeTotal(row, grand) writes a total
// line (grand: the last one, labelled in column 1). The progress counts the
// rows written after each record.
void write(ExcelWriter &excel, Dataset &rows, widgets::ExportProgress &progress,
           const std::function<void(int row)> &writeRecord,
           const std::function<void(int row, bool grand)> &writeTotal);

} // namespace grouped
