// The login window (TForm23): the access code decides the user's role.
#include "LoginWindow.h"

#include "app/AccessCodes.h"
#include "app/AppControl.h"
#include "app/Watchdog.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/Schema.h"
#include "data/DataModule.h"
#include "reports/SummaryReports.h"
#include "widgets/RadioGroup.h"
#include "journal/ShiftJournal.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

TForm23 *Form23 = nullptr;

TForm23::TForm23(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form23"));
    setWindowTitle(QStringLiteral("Авторизация"));
    Form23 = this;

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Вход"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5000);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->addWidget(Edit1, 1);
    row->addWidget(Button1);
    row->addWidget(Button2);
    setFixedSize(330, 44);
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm23::signIn));
    connect(Button2, &QPushButton::clicked, this, &TForm23::reject);
    connect(Timer1, &QTimer::timeout, this, [] { app::requestQuit(); });
}

TForm23::~TForm23()
{
    if (Form23 == this)
        Form23 = nullptr;
}

void TForm23::reject()
{
    QDialog::reject();
    app::requestQuit();
}

void TForm23::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        activate();
}

void TForm23::activate()
{
    dialogs::guarded(CheckBuildStamp, this);
    setWindowTitle(QStringLiteral("Авторизация (build: %1.%2)").arg(Form1->BuildDate).arg(Form1->BuildTime));
}

void TForm23::applyRestrictions(Role role)
{
    const roles::Restrictions r = roles::restrictionsFor(role);
    for (const QString &name : r.journalControls)
        // The journal's own controls, not those of the windows it owns.
        if (QWidget *w = Form1->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly))
            w->setEnabled(false);
    for (const QString &name : r.journalMenus)
        if (QMenu *m = Form1->findChild<QMenu *>(name))
            m->menuAction()->setEnabled(false);
    if (Form18) {
        for (const QString &name : r.reportButtons)
            if (QWidget *w = Form18->findChild<QWidget *>(name, Qt::FindDirectChildrenOnly))
                w->setEnabled(false);
        if (r.finishedProductsOnly) {
            Form18->RadioGroup1->setItemIndex(1);
            Form18->RadioGroup1->setEnabled(false);
        }
    }
}

void TForm23::signIn()
{
    // While the window waits after repeated wrong codes it keeps what is
    // typed and answers it once the wait is over.
    if (m_waiting) {
        m_pending = true;
        return;
    }
    const QString code = Edit1->text().trimmed();
    Form1->ShiftNo = 1;
    Form1->UserRole = code;

    // No record carries this mark, so the journal leaves nothing out.
    for (int shift = 1; shift <= 4; ++shift)
        DataModule6->shiftList(shift)->setParam(QStringLiteral("ok"), QString::fromUtf16(marks::Nothing));

    // The server may be waiting already (wrong codes from another station,
    // or from this one before a restart): the window counts down meanwhile
    // instead of standing frozen, and sends the code when the wait is over.
    const int before = access_codes::waitMs(*DataModule6);
    if (before > 0) {
        waitBeforeNextCode(before);
        m_pending = true;
        return;
    }
    // The server answers with the plant's own code of a role, or the
    // built-in one where it has none; it also makes this connection the
    // role's session for the history.
    const access_codes::SignIn answer = access_codes::signIn(*DataModule6, code);
    if (!answer.checked) {
        // Not looked at yet: sent again once the wait is over.
        waitBeforeNextCode(answer.waitMs);
        m_pending = true;
        return;
    }
    const Role role = answer.role;
    Form1->N11->menuAction()->setEnabled(role == Role::Administrator);
    if (role == Role::None) {
        // The same words for every wrong code; after several in a row the
        // server waits before it answers the next, so codes cannot be tried fast.
        dialogs::error(QStringLiteral("Введены неверные данные."), this);
        if (answer.waitMs > 0)
            waitBeforeNextCode(answer.waitMs);
        return;
    }
    Form1->SignedInRole = role;
    applyRestrictions(role);
    hide();
    dialogs::exec(Form1);
    reject();
}

void TForm23::waitBeforeNextCode(int ms)
{
    m_waiting = true;
    m_pending = false;
    m_waitEnds = QDeadlineTimer(ms);
    if (!m_countdown) {
        m_countdown = new QTimer(this);
        m_countdown->setInterval(100);
        connect(m_countdown, &QTimer::timeout, this, &TForm23::showWaitLeft);
    }
    m_countdown->start();
    showWaitLeft();
    Edit1->selectAll();
    Edit1->setFocus();
}

// "Подождите N с" on the button, counting down; then the code typed meanwhile
// is answered, if it was sent.
void TForm23::showWaitLeft()
{
    const qint64 left = m_waitEnds.remainingTime();
    if (left > 0) {
        Button1->setText(QStringLiteral("Подождите %1 с").arg((left + 999) / 1000));
        // The window keeps its size: the field gives the longer text room.
        Button1->setMinimumWidth(Button1->sizeHint().width());
        return;
    }
    m_countdown->stop();
    m_waiting = false;
    Button1->setText(QStringLiteral("Вход"));
    Button1->setMinimumWidth(0);
    if (m_pending) {
        m_pending = false;
        dialogs::guarded([this] { signIn(); }, this);
    }
}
