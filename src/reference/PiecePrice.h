// The piece price of a record from its operation's price, day and shift.
#pragma once

// The piece price of a record: the operation's price, doubled on a day off,
// then raised by a fifth in the third shift or by half in overtime.
namespace prices {

double piecePrice(double operationPrice, bool dayOff, int shift);

} // namespace prices
