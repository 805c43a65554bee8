// The "Выходной" box of the journal and the household works list.
#pragma once

#include <QCheckBox>

class QDate;

// "Выходной": the day-off flag of a date. Checked it turns bold on red, so a
// doubled price never goes unnoticed.
class DayOffBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit DayOffBox(QWidget *parent = nullptr);

    static bool isWeekend(const QDate &date);
    // Checks the box on a Saturday or a Sunday; on other days unchecks it,
    // or leaves it as it is when weekendOnly.
    void followDate(const QDate &date, bool weekendOnly = false);
};
