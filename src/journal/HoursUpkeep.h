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

} // namespace hours
