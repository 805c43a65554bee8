// A date field whose window acts on one date: the one it shows.
#include "DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

#include <utility>

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(',') || c == QLatin1Char('/') || c == QLatin1Char('-'); }

// The typed text cut into its sections: a separator ends one, and so do two
// digits of a day or a month (so "0512" is the 5th of December).
QStringList sectionsOf(const QString &typed, int from)
{
    QStringList parts(1);
    for (const QChar c : typed) {
        const int section = from + int(parts.size()) - 1;
        if (isSeparator(c)) {
            if (!parts.last().isEmpty())
                parts.append(QString());
            continue;
        }
        if (section < 2 && parts.last().size() == 2)
            parts.append(QString());
        parts.last().append(c);
    }
    return parts;
}

} // namespace

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setDate(QDate::currentDate());
    m_reported = date();
    // A date set from code is what the window shows: nothing to report. The
    // open calendar moves the field with its arrow keys: that is the user's.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_byUser && !m_inCalendar)
            m_reported = d;
    });
    // A day clicked or chosen with Enter closes the calendar, and closing it
    // reported that day already unless it was the day shown: then a reload.
    const auto picked = [this] {
        if (!std::exchange(m_reportedOnClose, false))
            report();
    };
    connect(calendarWidget(), &QCalendarWidget::clicked, this, picked);
    connect(calendarWidget(), &QCalendarWidget::activated, this, picked);
    m_calendar = calendarWidget()->window();
    m_calendar->installEventFilter(this);
    // A click into the text starts a new date wherever it lands.
    lineEdit()->installEventFilter(this);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress)
        endTyping();
    if (watched == m_calendar) {
        if (event->type() == QEvent::Show)
            calendarShown();
        else if (event->type() == QEvent::Hide)
            calendarHidden();
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            m_calendarCancelled = true;
    }
    return QDateEdit::eventFilter(watched, event);
}

void DatePicker::calendarShown()
{
    endTyping();
    m_inCalendar = true;
    m_beforeCalendar = date();
    m_calendarCancelled = false;
    m_reportedOnClose = false;
}

void DatePicker::calendarHidden()
{
    m_inCalendar = false;
    // Esc: the calendar is left as if it had not been opened.
    if (std::exchange(m_calendarCancelled, false) && date() != m_beforeCalendar) {
        m_byUser = true;
        setDate(m_beforeCalendar);
        m_byUser = false;
    }
    m_reportedOnClose = isPending();
    commit();
}

void DatePicker::report()
{
    endTyping();
    m_reported = date();
    emit dateAccepted(m_reported);
}

void DatePicker::commit()
{
    endTyping();
    if (isPending())
        report();
}

bool DatePicker::applyTyped()
{
    int from = m_typingFrom;
    QStringList parts = sectionsOf(m_typed, from);
    // More than the sections from there to the year hold: a whole date typed
    // from wherever the click left the cursor.
    if (parts.size() > 3 - from || parts.last().size() > 4) {
        from = 0;
        parts = sectionsOf(m_typed, from);
    }
    int day = m_typingBase.day();
    int month = m_typingBase.month();
    int year = m_typingBase.year();
    bool whole = false;
    for (int i = 0; i < parts.size() && from + i <= 2; ++i) {
        const QString &part = parts.at(i);
        const int value = part.toInt();
        switch (from + i) {
        case 0:
            if (value >= 1)
                day = value;
            break;
        case 1:
            if (value >= 1 && value <= 12)
                month = value;
            break;
        default:
            // Two digits mean this century; four, the year itself.
            if (part.size() == 2)
                year = 2000 + value;
            else if (part.size() == 4 && value >= 1900) {
                year = value;
                whole = true;
            }
            break;
        }
    }
    const QDate typed(year, month, qMin(day, QDate(year, month, 1).daysInMonth()));
    if (typed.isValid() && typed != date())
        setDate(typed);
    return whole && typed.isValid();
}

void DatePicker::keyPressEvent(QKeyEvent *event)
{
    m_byUser = true;
    const QString text = event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    if (c.isDigit() || (m_typing && isSeparator(c))) {
        if (!m_typing) {
            // A new date starts in the section typed into.
            m_typing = true;
            m_typed.clear();
            m_typingBase = date();
            m_typingFrom = currentSection() == MonthSection ? 1 : currentSection() == YearSection ? 2 : 0;
        }
        if (m_typed.size() < 12)
            m_typed.append(c);
        // A whole date needs no Enter: the window shows it at once.
        if (applyTyped())
            commit();
        event->accept();
    } else if (m_typing && event->key() == Qt::Key_Backspace) {
        m_typed.chop(1);
        const QDate base = m_typingBase;
        setDate(base);
        applyTyped();
        event->accept();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QDateEdit::keyPressEvent(event);
        report();
    } else {
        endTyping();
        QDateEdit::keyPressEvent(event);
    }
    m_byUser = false;
}

void DatePicker::mousePressEvent(QMouseEvent *event)
{
    endTyping();
    m_byUser = true;
    QDateEdit::mousePressEvent(event);
    m_byUser = false;
    // The arrows of the field step the date: reported at once.
    if (isPending() && !calendarWidget()->isVisible())
        report();
}

void DatePicker::focusInEvent(QFocusEvent *event)
{
    endTyping();
    QDateEdit::focusInEvent(event);
}

void DatePicker::focusOutEvent(QFocusEvent *event)
{
    m_byUser = true;
    QDateEdit::focusOutEvent(event);
    m_byUser = false;
    // A popup (the calendar) taking the focus is not the user leaving.
    if (event->reason() != Qt::PopupFocusReason)
        commit();
}

void DatePicker::stepBy(int steps)
{
    endTyping();
    m_byUser = true;
    QDateEdit::stepBy(steps);
    m_byUser = false;
    commit();
}
