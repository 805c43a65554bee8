// The "Выходной" box of the journal and the household works list.
#include "DayOffBox.h"

#include <QDate>

DayOffBox::DayOffBox(QWidget *parent) : QCheckBox(QStringLiteral("Выходной"), parent)
{
    setAutoFillBackground(true);
    // Every change of state restyles it, also a change made from code.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        setStyleSheet(isChecked() ? QStringLiteral("QCheckBox { background-color: rgb(255, 0, 0); font-weight: bold; }")
                                  : QString());
    });
}

bool DayOffBox::isWeekend(const QDate &date)
{
    return date.dayOfWeek() == Qt::Saturday || date.dayOfWeek() == Qt::Sunday;
}

void DayOffBox::followDate(const QDate &date, bool weekendOnly)
{
    if (isWeekend(date))
        setChecked(true);
    else if (!weekendOnly)
        setChecked(false);
}
