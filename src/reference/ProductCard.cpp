// The product card (TForm7).
#include "ProductCard.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/LookupCombo.h"
#include "widgets/NumberEdits.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Global handle to the product card, which TForm3 uses directly. The constructor sets it and the
// destructor clears it.
TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Изделие"));
    Form7 = this;

    // Source of the nomenclature-group lookup. It is restricted to rows with id_level=2 and
    // b_excluded=0 and sorted by caption. It is only open between openGroups() and closeGroups().
    item = new Table(DataModule6->ADO_DB, this);
    item->setObjectName(QStringLiteral("item"));
    item->setTableName(QStringLiteral("cmn_classifier.item"));
    item->setOrderBy(QStringLiteral("s_caption"));
    item->setFilter(QStringLiteral("id_level=2 and b_excluded=0"));
    item->setFiltered(true);

    Edit1 = new QLineEdit(this);
    // The column's length: the limit is met while typing, not by the server.
    Edit1->setMaxLength(254);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new DecimalEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setMaximumWidth(90);
    cb_item = new LookupCombo(this);
    cb_item->setObjectName(QStringLiteral("cb_item"));
    cb_item->setLookup(item, QStringLiteral("id"), QStringLiteral("s_caption"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));

    auto *box = new QGroupBox(QStringLiteral("Данные об изделии"), this);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Марка"), Edit1);
    form->addRow(QStringLiteral("Расценка"), Edit2);
    form->addRow(QStringLiteral("Номенклатурная группа"), cb_item);
    auto *bar = widgets::buttonBar({Button1}, {Button2});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(bar);
    resize(420, 170);

    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm7::save));
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TForm7::~TForm7()
{
    // Cleared only while it still points at this card, so destroying a second instance leaves the
    // live handle alone.
    if (Form7 == this)
        Form7 = nullptr;
}

void TForm7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    Edit1->setFocus();
}

void TForm7::openGroups()
{
    // The table must be open before reload(), otherwise the combo finds no rows to list.
    item->open();
    cb_item->reload();
}

void TForm7::closeGroups()
{
    item->close();
}

void TForm7::save()
{
    // All three fields are required; a group key of 0 means no group is chosen. On failure the
    // card stays open and nothing is written.
    if (Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty() || cb_item->key() == 0) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return;
    }
    // The figure enters the statement as typed: only a number may get there.
    bool number = false;
    // Only the success flag of the parse is kept; the parsed value itself is thrown away.
    sql::decimalPoint(Edit2->text().trimmed()).toDouble(&number);
    if (!number) {
        dialogs::error(QStringLiteral("Расценка должна быть числом, например 1,5."), this);
        return;
    }
    const QString marka = Edit1->text().trimmed();
    // Both sides are uppercased (upper(marka) in SQL), so the duplicate check ignores case: "ab"
    // clashes with an existing "AB".
    const QString upper = sql::quote(marka.toUpper());
    Dataset *izdel = DataModule6->Izdel;
    const QString group = sql::integer(cb_item->key());
    // Add creates a gds_and_srv row with id_msm_bs 6, an empty description, and the typed figure
    // as massa.
    if (Tag == Add) {
        if (DataModule6->CountExists(QStringLiteral("select count(*) as cnt from accounts_dep.izdel where upper(marka)=") + upper,
                                     QStringLiteral("Такая марка изделия уже заведена!")))
            return;
        DataModule6->SQL_exec->execute(
            QStringLiteral("INSERT INTO cmn_gds_and_srv.gds_and_srv(s_caption, s_description, id_msm_bs, massa, id_class_item)VALUES(")
            + sql::quote(marka) + QStringLiteral(", '', 6, ") + Edit2->text() + QLatin1Char(',') + group + QLatin1Char(')'));
    } else {
        // Change edits the row currently selected in DataModule6->Izdel, the dataset the product
        // list shows.
        const QString id = izdel->asString(QStringLiteral("id"));
        // The product itself is excluded from the count, so saving it with its own marka unchanged
        // is not reported as a duplicate.
        if (DataModule6->CountExists(QStringLiteral("select count(*) as cnt from accounts_dep.izdel where upper(marka)=") + upper
                                         + QStringLiteral("and id<>") + id,
                                     QStringLiteral("Такая марка изделия уже заведена!")))
            return;
        DataModule6->SQL_exec->execute(QStringLiteral("UPDATE cmn_gds_and_srv.gds_and_srv SET s_caption=") + sql::quote(marka)
                                       + QStringLiteral(", s_description='', id_msm_bs=6, massa=")
                                       + DataModule6->FormatDecimal(Edit2->text()) + QStringLiteral(", id_class_item=")
                                       + group + QStringLiteral(" where id=") + id);
    }
    // Izdel is reopened so the list shows the written row; accept() runs only after both checks
    // and the statement have succeeded.
    izdel->close();
    izdel->open();
    accept();
}
