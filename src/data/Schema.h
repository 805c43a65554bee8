// Fixed ids and marks the program and the database agree on.
#pragma once

#include <QString>

// Fixed ids the program and the database agree on.
namespace ids {

// Operation kinds, their operations and the i_type of fatigue timesheet rows.
constexpr int HouseholdWorks = 7777;
constexpr int AveragePiecework = 7778;
// A brigade member's share of a brigade record is a record of this operation.
constexpr int BrigadeShare = 7779;

// Nomenclature groups are the classifier items of this level.
constexpr int NomenclatureLevel = 2;

// Unit of measure written with every product.
constexpr int ProductUnit = 6;

// Products, kinds and operations of the fatigue kinds, which the reference
// windows neither change, delete nor pick.
constexpr bool isFatigueReserved(qint64 id) { return id == HouseholdWorks || id == AveragePiecework; }

// Name of an operation's product kind (its naimen): finished or semi-finished.
inline QString productKindName(qint64 naimen)
{
    return naimen == 0 ? QStringLiteral("Готовая продукция") : QStringLiteral("Заготовки");
}

} // namespace ids

// Approval marks of production records.
namespace marks {
inline constexpr char16_t Approved[] = u"ok";
inline constexpr char16_t ApprovedOld[] = u"да";
inline constexpr char16_t NotApproved[] = u"no";
// Never written into a record: as the "left out" parameter it leaves out nothing.
inline constexpr char16_t Nothing[] = u"ta";
} // namespace marks
