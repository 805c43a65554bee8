// Keeps the hours timesheet's day cells equal to the records they count.
#pragma once

class QDate;
class TDataModule6;

// Keeps the monthly hours timesheet in step with production records, one day
// cell of one worker's shift row at a time.
namespace hours {

// After a record of the worker in the shift on the day is gone: the day's cell
// takes the hours of the records that remain. With no record left the cell is
// emptied, and the row goes once no day holds hours, as the month rebuild
// would leave it.
void afterRecordDeleted(TDataModule6 &module, int workerId, int shift, const QDate &day);

// After a record was saved: the day's cell of the worker's shift row takes
// the hours of all the worker's records of that shift and day; a first record
// of the month creates the row.
void afterRecordSaved(TDataModule6 &module, int workerId, int shift, const QDate &day);

} // namespace hours
