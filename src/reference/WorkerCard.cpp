// The worker card (TForm2).
#include "WorkerCard.h"

#include "data/Command.h"
#include "data/SqlFormat.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/LookupCombo.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

// Global handle to the worker card, used directly by TForm5 and cleared on destruction only while
// it still points here.
TForm2 *Form2 = nullptr;

namespace {
// Creates a named Table on the shared connection, owned by owner, and does not open it;
// reopenLookups() opens it later.
Table *lookupTable(QObject *owner, const char *name, const QString &table)
{
    auto *t = new Table(DataModule6->ADO_DB, owner);
    t->setObjectName(QLatin1String(name));
    t->setTableName(table);
    return t;
}
} // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    Form2 = this;

    // Sources of the department, position and role lookups.
    m_department = lookupTable(this, "department", QStringLiteral("cmn_department.department"));
    m_staffpos = lookupTable(this, "staffpos", QStringLiteral("hrms_staffpos.staffpos"));
    m_roles = lookupTable(this, "roles", QStringLiteral("adm_role.roles"));
    // Runs the insert or update in save(); TForm5 also borrows it for its delete.
    cmd_person = new Command(DataModule6->ADO_DB, this);
    cmd_person->setObjectName(QStringLiteral("cmd_person"));

    Edit1 = new QLineEdit(this);
    // The column's length: the limit is met while typing, not by the server.
    Edit1->setMaxLength(254);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    LCB_department = new LookupCombo(this);
    LCB_department->setObjectName(QStringLiteral("LCB_department"));
    LCB_staffpos = new LookupCombo(this);
    LCB_staffpos->setObjectName(QStringLiteral("LCB_staffpos"));
    LCB_roles = new LookupCombo(this);
    LCB_roles->setObjectName(QStringLiteral("LCB_roles"));
    LCB_department->setLookup(m_department, QStringLiteral("id"), QStringLiteral("s_caption"));
    LCB_staffpos->setLookup(m_staffpos, QStringLiteral("id"), QStringLiteral("s_caption"));
    LCB_roles->setLookup(m_roles, QStringLiteral("id"), QStringLiteral("s_caption"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));

    auto *box = new QGroupBox(QStringLiteral("Данные о работнике"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("ФИО"), Edit1);
    form->addRow(QStringLiteral("Подразделение"), LCB_department);
    form->addRow(QStringLiteral("Должность"), LCB_staffpos);
    form->addRow(QStringLiteral("Роль"), LCB_roles);
    auto *bar = widgets::buttonBar({Button1}, {Button2});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(bar);
    resize(420, 200);

    // The wheel steps the lookup that has the focus, wherever the mouse is.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm2::save));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    // Every wheel event on a filtered child is consumed, so no child of the card scrolls by wheel.
    // Only when one of the three lookups has the focus is the event turned into a key press.
    if (event->type() == QEvent::Wheel) {
        QWidget *focus = QApplication::focusWidget();
        if (focus == LCB_department || focus == LCB_staffpos || focus == LCB_roles) {
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            if (delta != 0) {
                // Wheel away from the user (positive y) becomes Up and toward the user becomes
                // Down. The event is sent synchronously, so it can safely live on the stack.
                QKeyEvent key(QEvent::KeyPress, delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
                QApplication::sendEvent(focus, &key);
            }
        }
        return true;
    }
    // Every other event takes the normal path.
    return QDialog::eventFilter(watched, event);
}

void TForm2::reopenLookups()
{
    // Closing and reopening refetches the tables; the combos reload afterwards so they list the
    // fresh rows.
    for (Table *t : {m_department, m_staffpos, m_roles}) {
        t->close();
        t->open();
    }
    for (LookupCombo *c : {LCB_department, LCB_staffpos, LCB_roles})
        c->reload();
}

void TForm2::prepareChange(int id, const QString &fio, const QString &position)
{
    Tag = Change;
    workerKey = id;
    reopenLookups();
    Edit1->setText(fio.trimmed());
    m_storedPosition = position;
    // The stored text is looked up by visible text in each lookup; a match selects that item's
    // key, while no match or empty text clears the lookup. For example, "Склад" selects a
    // department named "Склад" if one exists.
    const auto show = [&position](LookupCombo *lookup) {
        const int found = position.isEmpty() ? -1 : lookup->findText(position.trimmed());
        lookup->setKeyValue(found >= 0 ? lookup->itemData(found) : QVariant());
    };
    show(LCB_department);
    show(LCB_staffpos);
    // The role is never taken from the stored data, so it always starts empty.
    LCB_roles->setKeyValue(QVariant());
    // save() compares the department shown now with this one to tell an untouched department from
    // a newly chosen one.
    m_shownDepartment = LCB_department->keyValue();
}

void TForm2::save()
{
    if (Edit1->text().trimmed().isEmpty()) {
        dialogs::error(QStringLiteral("ФИО нужно заполнить!"), this);
        return;
    }
    const QString name = Edit1->text().trimmed();
    // A change writes the department chosen in the card; one left as shown
    // keeps what the worker had, whatever the lookup could show of it.
    const QString department = Tag == Change && LCB_department->keyValue() == m_shownDepartment
                                   ? m_storedPosition
                                   : LCB_department->currentText();
    if (Tag == Add)
        cmd_person->setSql(QStringLiteral("INSERT INTO accounts_dep.person (fio, s_staffpos_hl)VALUES(") + sql::quote(name)
                           + QStringLiteral(", ") + sql::quote(department) + QLatin1Char(')'));
    else
        cmd_person->setSql(QStringLiteral("UPDATE accounts_dep.person SET fio=") + sql::quote(name)
                           + QStringLiteral(", s_staffpos_hl=") + sql::quote(department)
                           + QStringLiteral(" where accounts_dep.person.id=") + sql::integer(workerKey));
    // accept() runs after execute(), so the card closes only once the statement has been issued.
    cmd_person->execute();
    accept();
}
