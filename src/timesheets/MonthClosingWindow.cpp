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
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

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
    SpinYear->setRange(2000, 2100);
    LabelState = widgets::named(new QLabel(this), "LabelState");
    QFont bold = font();
    bold.setBold(true);
    LabelState->setFont(bold);
    LabelClosed = widgets::named(new QLabel(this), "LabelClosed");
    LabelClosed->setWordWrap(true);
    ButtonClose = widgets::makeButton(this, "ButtonClose", QStringLiteral("Закрыть месяц"));
    ButtonReopen = widgets::makeButton(this, "ButtonReopen", QStringLiteral("Открыть месяц"));
    ButtonExit = widgets::makeButton(this, "ButtonExit", QStringLiteral("Выход"));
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
    layout->addStretch(1);
    layout->addLayout(widgets::buttonBar({ButtonClose, ButtonReopen}, {ButtonExit}));
    setFixedSize(420, 200);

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

int MonthClosingWindow::month() const { return ComboBox1->currentIndex() + 1; }
int MonthClosingWindow::year() const { return SpinYear->value(); }

void MonthClosingWindow::openForPreviousMonth(const QDate &today) { openFor(QDate(today.year(), today.month(), 1).addMonths(-1)); }

void MonthClosingWindow::openFor(const QDate &date)
{
    ComboBox1->setCurrentIndex(date.month() - 1);
    {
        const QSignalBlocker quiet(SpinYear);
        SpinYear->setValue(date.year());
    }
    showState();
    dialogs::exec(this);
}

void MonthClosingWindow::showState()
{
    // One reading: the chosen month is closed when it is among the closed ones.
    const auto closedMonths = closing::closedMonths(*DataModule6);
    const bool closed = closedMonths.contains({year(), month()});
    const QString which = closing::monthText(month(), year());
    LabelState->setText(closed ? QStringLiteral("Месяц %1 закрыт для изменений.").arg(which)
                               : QStringLiteral("Месяц %1 открыт.").arg(which));
    QStringList months;
    for (const auto &[y, m] : closedMonths)
        months.append(closing::monthText(m, y));
    LabelClosed->setText(months.isEmpty() ? QStringLiteral("Закрытых месяцев нет.")
                                          : QStringLiteral("Закрыты: ") + months.join(QStringLiteral(", ")));
    ButtonClose->setEnabled(!closed);
    ButtonReopen->setEnabled(closed);
}

void MonthClosingWindow::closeMonth()
{
    const QString which = closing::monthText(month(), year());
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
    closing::close(*DataModule6, month(), year(), QSysInfo::machineHostName());
    showState();
    dialogs::message(QStringLiteral("Месяц %1 закрыт для изменений.").arg(which), QStringLiteral("Закрытие месяца"),
                     dialogs::Icon::Information, dialogs::Buttons::Ok, this);
}

void MonthClosingWindow::reopenMonth()
{
    const QString which = closing::monthText(month(), year());
    if (dialogs::message(QStringLiteral("Открыть месяц %1 для изменений?").arg(which), QStringLiteral("Закрытие месяца"),
                         dialogs::Icon::Question, dialogs::Buttons::YesNo, this)
        != dialogs::Answer::Yes)
        return;
    closing::reopen(*DataModule6, month(), year());
    showState();
}
