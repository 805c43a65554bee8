// The piece price of a record from its operation's price, day and shift.
#include "PiecePrice.h"

namespace prices {

double piecePrice(double operationPrice, bool dayOff, int shift)
{
    double price = operationPrice;
    if (dayOff)
        price *= 2;
    if (shift == 3)
        price *= 1.2;
    else if (shift == 4)
        price *= 1.5;
    return price;
}

} // namespace prices
