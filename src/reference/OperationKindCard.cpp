// The operation kind card (TForm9).
#include "OperationKindCard.h"

#include "data/SqlFormat.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm9 *Form9 = nullptr;

TForm9::TForm9(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form9"));
    Form9 = this;
    Edit1 = new QLineEdit(this);
    // The column's length: the limit is met while typing, not by the server.
    Edit1->setMaxLength(128);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(128);
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));

    auto *box = new QGroupBox(QStringLiteral("Вид операции"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Операция"), Edit1);
    auto *bar = widgets::buttonBar({Button1}, {Button2});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(bar);
    resize(380, 120);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm9::save));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm9::~TForm9()
{
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

void TForm9::save()
{
    // The name is trimmed first, so a name of spaces only counts as empty and the stored vid
    // carries no outer spaces.
    const QString name = Edit1->text().trimmed();
    if (name.isEmpty()) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return;
    }
    Table *kinds = DataModule6->Vid_oper;
    // Both sides are upper-cased, so a name that differs from an existing kind only in letter case
    // is refused as a duplicate.
    QString check = QStringLiteral("select count(*) as cnt from accounts_dep.vid_oper where upper(vid)=")
                    + sql::quote(name.toUpper());
    // On change, the current row of Vid_oper, the one the card was filled from, is left out of the
    // check.
    if (Tag != Add)
        check += QStringLiteral(" and id<>") + kinds->asString(QStringLiteral("id"));
    if (DataModule6->CountExists(check, QStringLiteral("Такая операция уже заведена!")))
        return;
    // The row is written through the list's own table, so the card acts on whatever row that table
    // has current.
    if (Tag == Add)
        kinds->insert();
    else
        kinds->edit();
    kinds->setValue(QStringLiteral("vid"), name);
    kinds->post();
    // Closing and reopening re-reads the kinds, so the list shows the row as stored.
    kinds->close();
    kinds->open();
    // This line is reached only after post returned; an exception from the write skips it and the
    // card stays open.
    accept();
}
