// The "Выходной" box of the journal and the household works list.
#include "DayOffBox.h"

#include <QDate>
#include <QFont>

DayOffBox::DayOffBox(QWidget *parent) : QCheckBox(QStringLiteral("Выходной"), parent)
{
    setAutoFillBackground(true);
    // Every change of state restyles it, also a change made from code. The
    // unchecked box keeps a style sheet of its own too: one set and cleared
    // again left the box in another font than the window's, its caption cut.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        // A style sheet sets the whole font, so it names the window's.
        const QFont window = parentWidget() ? parentWidget()->font() : QFont();
        setStyleSheet(QStringLiteral("QCheckBox { font-family: \"%1\"; font-size: %2pt; font-weight: %3; %4}")
                          .arg(window.family())
                          .arg(window.pointSizeF())
                          .arg(isChecked() ? QStringLiteral("bold") : QStringLiteral("normal"),
                               isChecked() ? QStringLiteral("background-color: rgb(255, 0, 0); ") : QString()));
        updateGeometry();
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
