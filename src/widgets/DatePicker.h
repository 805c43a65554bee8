// A date field whose window acts on one date: the one it shows.
#pragma once

#include "widgets/Dialogs.h"

#include <QDate>
#include <QDateEdit>

// A date field with a calendar drop-down. However its date changes — a day
// picked in the calendar, a date typed, arrow keys, the wheel — the change is
// reported through dateAccepted before anything else can read it:
//  - a day clicked in the calendar and Enter report at once (also the same
//    date: a reload);
//  - the calendar's arrow keys move the field along; closing the calendar
//    with Esc takes the field back to the day it showed before it opened,
//    closing it any other way (a click elsewhere) reports the day moved to;
//  - a step (arrow keys, Page Up/Down, wheel) reports the new date at once;
//  - typing reports as soon as the date is whole (the year's four digits
//    typed), otherwise when it ends: Enter, the focus leaving, or commit(),
//    which every action of the window calls first.
// Typing replaces the date from the section typed into, so a click and
// "05.12.2026" (or "05122026") gives that date whatever was there before.
class DatePicker : public QDateEdit
{
    Q_OBJECT

public:
    explicit DatePicker(QWidget *parent = nullptr);

    // Reports a date that was changed but not yet reported (typing in progress).
    void commit();
    // True while the field holds a date not yet reported.
    bool isPending() const { return date() != m_reported; }

    // A slot for an action of the window on the date this field shows: a
    // date still being typed is applied first, then the action runs guarded.
    template<typename W>
    auto onShownDate(W *window, void (W::*action)())
    {
        return [this, window, action] {
            dialogs::guarded([&] {
                commit();
                (window->*action)();
            }, window);
        };
    }

signals:
    void dateAccepted(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void stepBy(int steps) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();
    void endTyping() { m_typing = false; }
    // Applies the typed characters to the date they started from; true once
    // they make a whole date, down to the year's four digits.
    bool applyTyped();
    // The calendar drop-down opened or closed.
    void calendarShown();
    void calendarHidden();

    // The date last reported, or set from code.
    QDate m_reported;
    // A change made by the user, not yet reported.
    bool m_byUser = false;
    bool m_typing = false;
    int m_typingFrom = 0; // 0 day, 1 month, 2 year
    QString m_typed;
    QDate m_typingBase;
    // The calendar drop-down: open, the date before it opened, closed by Esc,
    // and whether closing it has just reported the day it was closed on.
    QWidget *m_calendar = nullptr;
    bool m_inCalendar = false;
    QDate m_beforeCalendar;
    bool m_calendarCancelled = false;
    bool m_reportedOnClose = false;
};
