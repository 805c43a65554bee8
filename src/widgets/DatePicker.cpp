// A date field that reports a date only when it is chosen.
#include "DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDate(QDate::currentDate());
    // The calendar closes when a day is clicked or chosen with Enter.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { emit dateAccepted(date()); });
    connect(calendarWidget(), &QCalendarWidget::activated, this, [this] { emit dateAccepted(date()); });
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    QDateEdit::keyPressEvent(event);
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        emit dateAccepted(date());
}
