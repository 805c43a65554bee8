// Choosing a month in the timesheet windows: month list, year list, weekends.
#include "MonthChoice.h"

#include "data/DataModule.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "widgets/Dialogs.h"
#include "widgets/LookupCombo.h"
#include "widgets/Widgets.h"

#include <QColor>
#include <QComboBox>
#include <QDate>
#include <QProgressBar>

namespace month {

const QStringList &names()
{
    // Built once and shared. The index i holds the name of month i + 1, so "Январь" is at index 0.
    static const QStringList list = {
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),     QStringLiteral("Апрель"),
        QStringLiteral("Май"),    QStringLiteral("Июнь"),    QStringLiteral("Июль"),     QStringLiteral("Август"),
        QStringLiteral("Сентябрь"), QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    return list;
}

QComboBox *makeMonthList(QWidget *parent)
{
    auto *list = widgets::named(new QComboBox(parent), "ComboBox1");
    // The item index matches the position in names().
    list->addItems(names());
    return list;
}

Dataset *makeYearQuery(QObject *owner)
{
    auto *q_year = widgets::named(new Dataset(DataModule6->ADO_DB, owner), "q_year");
    q_year->setSql(QStringLiteral("select distinct ht.year from accounts_dep.h_tabel ht order by year"));
    return q_year;
}

LookupCombo *makeYearList(QWidget *parent, Dataset *q_year)
{
    auto *years = widgets::named(new LookupCombo(parent), "cb_year");
    years->setLookup(q_year, QStringLiteral("year"), QStringLiteral("year"));
    years->setMinimumWidth(70);
    return years;
}

void offerYears(Dataset *q_year, LookupCombo *years, int year)
{
    // The query is reopened so a year added since the last opening is listed.
    q_year->close();
    q_year->open();
    years->reload();
    // The year is offered before it is chosen, so it can be selected even when no timesheet row
    // has it yet.
    years->offerKey(year);
    years->setKeyValue(year);
}

QSet<int> weekendDays(int month, int year)
{
    const QDate first(year, month, 1);
    QSet<int> days;
    // An impossible month, such as 13, gives an empty set.
    if (!first.isValid())
        return days;
    // Qt counts Monday as 1 and Sunday as 7, so w becomes 1 on a Sunday, 2 on a Monday and 7 on a
    // Saturday. For a month starting on a Monday (w = 2), day 6 gives (6 + 2) mod 7 = 1 and day 7
    // gives 2, so the 6th and 7th are the weekend.
    const int w = first.dayOfWeek() % 7 + 1;
    for (int d = 1; d <= first.daysInMonth(); ++d) {
        const int r = (d + w) % 7;
        if (r == 1 || r == 2)
            days.insert(d);
    }
    return days;
}

int dayOf(const QString &field)
{
    // "d7" gives 7. "d0", "d32", "d" and "date" give 0, the last because "ate" is not a number.
    if (field.size() < 2 || field.at(0) != QLatin1Char('d'))
        return 0;
    bool ok = false;
    const int day = field.mid(1).toInt(&ok);
    return ok && day >= 1 && day <= 31 ? day : 0;
}

QVariant dayTitleColour(int day, const QSet<int> &weekend, int days)
{
    // Day columns beyond days, such as d31 in a 30-day month, get a silver-grey title. Other days
    // get red on a weekend or no colour.
    if (day > days)
        return QColor(192, 192, 192);
    return weekend.contains(day) ? QVariant(QColor(Qt::red)) : QVariant();
}

void rebuildShowingProgress(QProgressBar *bar, rebuild::Kind kind, int month, int year,
                            const std::function<void()> &reopen, QWidget *parent)
{
    // One step per day of the month. The bar starts at 1 so it shows as started before the first
    // day is done.
    bar->setMaximum(QDate(year, month, 1).daysInMonth());
    bar->setValue(1);
    bar->show();
    int changed = 0;
    try {
        changed = rebuild::runCounted(*DataModule6, kind, month, year, [bar](int day, int) {
            // repaint paints at once, so the bar moves while the rebuild keeps the thread busy.
            bar->setValue(day);
            bar->repaint();
        });
    } catch (...) {
        bar->hide();
        // The month is shown again through a guarded call, so a failure there does not hide the
        // rebuild's own error, which is thrown on.
        dialogs::guarded(reopen, parent);
        throw;
    }
    bar->hide();
    reopen();
    // A rebuild that ran leaves a word of it, also when nothing needed it.
    dialogs::message(changed == 0 ? QStringLiteral("Перестроено: табель уже совпадал с записями, ничего не изменено.")
                                  : QStringLiteral("Перестроено: изменено ячеек — %1.").arg(changed),
                     dialogs::applicationTitle(), dialogs::Icon::Information, dialogs::Buttons::Ok, parent);
}

void setPeriod(Dataset *dataset, const QString &prefix, int count, int month, int year)
{
    for (int i = 1; i <= count; ++i)
        dataset->setParam(prefix + QString::number(i),
                          i % 2 == 0 ? sql::monthStart(month, year) : sql::nextMonthStart(month, year));
}

} // namespace month
