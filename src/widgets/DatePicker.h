// A date field that reports a date only when it is chosen.
#pragma once

#include <QDateEdit>

// A date field with a calendar drop-down. It reports a chosen date only when
// the calendar closes on a date or Enter is pressed; typing alone reports nothing.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget *parent = nullptr);

signals:
    void dateAccepted(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
