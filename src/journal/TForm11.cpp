/*
 * Builds the production record editor's widgets and lays them out as one form of labelled rows.
 * Every field gets an object name, so it can be looked up by name. The brigade member list runs on
 * the shared database connection, so the data module must exist before the editor is created.
 */
#include "TForm11.h"

#include "data/Dataset.h"
#include "data/TDataModule6.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TForm11 *Form11 = nullptr;

namespace {
// Names the edit after its member, so looking a field up by name finds the same widget the member
// points to.
QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}
} // namespace

TForm11::TForm11(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    Form11 = this;
    DTimeP = new QDateEdit(this);
    DTimeP->setObjectName(QStringLiteral("DTimeP"));
    DTimeP->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    DTimeP->setCalendarPopup(true);
    Edit1 = lineEdit(this, "Edit1");
    Edit2 = lineEdit(this, "Edit2");
    Edit3 = lineEdit(this, "Edit3");
    Edit4 = lineEdit(this, "Edit4");
    Edit5 = lineEdit(this, "Edit5");
    Edit6 = lineEdit(this, "Edit6");
    Edit7 = lineEdit(this, "Edit7");
    Edit9 = lineEdit(this, "Edit9");
    // The one row label kept as a member; the other labels belong to the layout only.
    Label6 = new QLabel(QStringLiteral("Цвет"), this);
    Label6->setObjectName(QStringLiteral("Label6"));
    // The person list needs the open connection from the data module; creating the editor first
    // would leave it without one.
    Q_ASSERT(DataModule6);
    person = new Dataset(DataModule6->ADO_DB, this);
    person->setObjectName(QStringLiteral("person"));

    auto *form = new QFormLayout(this);
    // The rows run in reading order, not by edit number: price (Edit7) comes before quantity
    // (Edit3), and the sum (Edit9) comes last.
    form->addRow(QStringLiteral("Дата"), DTimeP);
    form->addRow(QStringLiteral("Рабочий"), Edit1);
    form->addRow(QStringLiteral("Изделие, операция"), Edit2);
    form->addRow(QStringLiteral("Цена"), Edit7);
    form->addRow(QStringLiteral("Кол-во"), Edit3);
    form->addRow(QStringLiteral("Брак"), Edit4);
    form->addRow(Label6, Edit5);
    form->addRow(QStringLiteral("Часы"), Edit6);
    form->addRow(QStringLiteral("Сумма"), Edit9);
}

TForm11::~TForm11()
{
    if (Form11 == this)
        Form11 = nullptr;
}
