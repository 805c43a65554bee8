// "Закрыть месяц": closing a month for changes, and opening it again.
#include "MonthClosingWindow.h"

#include "data/Connection.h"
#include "data/DataModule.h"
#include "timesheets/MonthChoice.h"
#include "timesheets/MonthClosing.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The one open closing window, reached through this pointer; each constructed window takes it
// over, and the destructor clears it only while it still points to that window, so closing an
// older window cannot blank out a newer one.
MonthClosingWindow *FormCloseMonth = nullptr;

MonthClosingWindow::MonthClosingWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormCloseMonth"));
    setWindowTitle(QStringLiteral("Закрытие месяца"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    FormCloseMonth = this;

    ComboBox1 = month::makeMonthList(this);
    SpinYear = widgets::named(new QSpinBox(this), "SpinYear");
    // The year is held to 2000–2100, so openFor with a date outside that range shows the nearest
    // end of the range rather than the date's own year.
    SpinYear->setRange(2000, 2100);
    LabelState = widgets::named(new QLabel(this), "LabelState");
    QFont bold = font();
    bold.setBold(true);
    LabelState->setFont(bold);
    LabelClosed = widgets::named(new QLabel(this), "LabelClosed");
    LabelClosed->setWordWrap(true);
    EditReason = widgets::named(new QLineEdit(this), "EditReason");
    EditReason->setMaxLength(500);
    EditReason->setPlaceholderText(QStringLiteral("нужна, чтобы открыть закрытый месяц"));
    LabelGuard = widgets::named(new QLabel(this), "LabelGuard");
    LabelGuard->setWordWrap(true);
    LabelGuard->setStyleSheet(QStringLiteral("color: #a00000"));
    LabelGuard->setText(closing::guardMissingText());
    LabelGuard->hide();
    ButtonClose = widgets::makeButton(this, "ButtonClose", QStringLiteral("Закрыть месяц"));
    ButtonReopen = widgets::makeButton(this, "ButtonReopen", QStringLiteral("Открыть месяц"));
    ButtonExit = widgets::makeButton(this, "ButtonExit", QStringLiteral("Выход"));
    // With auto-default off, pressing Enter in the reason field does not press whichever button
    // last had focus; the close question's own default-No is what guards Enter.
    for (QPushButton *b : {ButtonClose, ButtonReopen, ButtonExit})
        b->setAutoDefault(false);

    auto *choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Месяц:"), this));
    choice->addWidget(ComboBox1);
    choice->addWidget(SpinYear);
    choice->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addWidget(LabelState);
    layout->addWidget(LabelClosed);
    auto *reason = new QFormLayout;
    reason->addRow(QStringLiteral("Причина открытия:"), EditReason);
    layout->addLayout(reason);
    layout->addWidget(LabelGuard);
    layout->addStretch(1);
    layout->addLayout(widgets::buttonBar({ButtonClose, ButtonReopen}, {ButtonExit}));
    setFixedSize(440, 270);

    // activated fires only on the user's choice, not on setCurrentIndex, so openFor's index change
    // does not read the state; valueChanged fires on programmatic changes too, which is why
    // openFor blocks it.
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, [this] { dialogs::guarded([this] { showState(); }, this); });
    connect(SpinYear, qOverload<int>(&QSpinBox::valueChanged), this, [this] { dialogs::guarded([this] { showState(); }, this); });
    connect(ButtonClose, &QPushButton::clicked, this, dialogs::handler(this, &MonthClosingWindow::closeMonth));
    connect(ButtonReopen, &QPushButton::clicked, this, dialogs::handler(this, &MonthClosingWindow::reopenMonth));
    connect(ButtonExit, &QPushButton::clicked, this, &QDialog::reject);
}

MonthClosingWindow::~MonthClosingWindow()
{
    if (FormCloseMonth == this)
        FormCloseMonth = nullptr;
}

// The list's index plus one is the month: index 2 gives 3.
int MonthClosingWindow::month() const { return ComboBox1->currentIndex() + 1; }
int MonthClosingWindow::year() const { return SpinYear->value(); }

// Going back from the first day of the month always lands on a valid date and crosses years:
// 15.01.2024 gives 01.12.2023, so the year spin shows 2023.
void MonthClosingWindow::openForPreviousMonth(const QDate &today) { openFor(QDate(today.year(), today.month(), 1).addMonths(-1)); }

void MonthClosingWindow::openFor(const QDate &date)
{
    ComboBox1->setCurrentIndex(date.month() - 1);
    {
        // Without the blocker, setting the year would call showState once here and again below,
        // reading the database twice.
        const QSignalBlocker quiet(SpinYear);
        SpinYear->setValue(date.year());
    }
    // The state is read before the dialog is shown, so the labels and the enabled buttons match
    // the chosen month from the start.
    showState();
    dialogs::exec(this);
}

void MonthClosingWindow::showState()
{
    // One reading: the chosen month is closed when it is among the closed ones.
    const auto closedMonths = closing::closedMonths(*DataModule6);
    // closedMonths gives (year, month) pairs, so the lookup is built year first; {month, year}
    // would never match.
    const bool closed = closedMonths.contains({year(), month()});
    const QString which = closing::monthText(month(), year());
    LabelState->setText(closed ? QStringLiteral("Месяц %1 закрыт для изменений.").arg(which)
                               : QStringLiteral("Месяц %1 открыт.").arg(which));
    QStringList months;
    for (const auto &[y, m] : closedMonths)
        months.append(closing::monthText(m, y));
    LabelClosed->setText(months.isEmpty() ? QStringLiteral("Закрытых месяцев нет.")
                                          : QStringLiteral("Закрыты: ") + months.join(QStringLiteral(", ")));
    // Exactly one of the two buttons is enabled, and the reason can be typed only while reopening
    // is possible.
    ButtonClose->setEnabled(!closed);
    ButtonReopen->setEnabled(closed);
    EditReason->setEnabled(closed);
    // Said, not implied: where the guard is missing, a close only holds
    // against the program itself.
    LabelGuard->setVisible(!closing::guardInstalled(*DataModule6));
}

void MonthClosingWindow::closeMonth()
{
    const QString which = closing::monthText(month(), year());
    // Read before asking, so the question lists the counts and first cases of what is unfinished;
    // an empty list gives the short question.
    const QStringList open = closing::unfinished(*DataModule6, month(), year());
    const QString question =
        open.isEmpty()
            ? QStringLiteral("Закрыть месяц %1? Записи, строки хоз. работ и табель этого месяца больше нельзя будет менять.").arg(which)
            : QStringLiteral("В месяце %1 не всё завершено:\n%2\n\nЗакрыть месяц всё равно? Исправить это потом можно будет, "
                             "только открыв месяц снова.")
                  .arg(which, open.join(QLatin1Char('\n')));
    // Closing is hard to undo once the pay is out: Enter answers "Нет".
    if (dialogs::message(question, QStringLiteral("Закрытие месяца"), dialogs::Icon::Question, dialogs::Buttons::YesNoDefaultNo,
                         this)
        != dialogs::Answer::Yes)
        return;
    closing::close(*DataModule6, month(), year());
    // The state is read again rather than assumed, so the labels show what the database now holds
    // after the close.
    showState();
    dialogs::message(QStringLiteral("Месяц %1 закрыт для изменений.").arg(which), QStringLiteral("Закрытие месяца"),
                     dialogs::Icon::Information, dialogs::Buttons::Ok, this);
}

void MonthClosingWindow::reopenMonth()
{
    const QString which = closing::monthText(month(), year());
    // Trimmed, so a reason of only spaces counts as blank, and the history gets the text without
    // surrounding spaces.
    const QString reason = EditReason->text().trimmed();
    if (reason.isEmpty()) {
        dialogs::error(QStringLiteral("Напишите в поле «Причина открытия», почему месяц %1 открывается снова: "
                                      "причина останется в истории изменений.")
                           .arg(which),
                       this);
        EditReason->setFocus();
        return;
    }
    // Unlike closing, this question has no default-No, since reopening is the step that can be
    // undone by closing again.
    if (dialogs::message(QStringLiteral("Открыть месяц %1 для изменений?").arg(which), QStringLiteral("Закрытие месяца"),
                         dialogs::Icon::Question, dialogs::Buttons::YesNo, this)
        != dialogs::Answer::Yes)
        return;
    closing::reopen(*DataModule6, month(), year(), reason);
    // Cleared after reopening so the next reopen needs a reason of its own.
    EditReason->clear();
    showState();
}
