// The nomenclature group card (TForm29).
#include "GroupCard.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"
#include "reference/GroupList.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm29 *Form29 = nullptr;

TForm29::TForm29(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form29"));
    setWindowTitle(QStringLiteral("Ведение групп (29)"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    Form29 = this;

    Edit1 = new QLineEdit(this);
    // The column's length: the limit is met while typing, not by the server.
    Edit1->setMaxLength(254);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFrame(false);
    Edit1->setFocusPolicy(Qt::ClickFocus); // out of the tab order
    CheckBox1 = new QCheckBox(QStringLiteral("Не используется"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Записать"));
    // Default, so Enter in the name field saves the card.
    Button1->setDefault(true);
    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Выход"));

    auto *box = new QGroupBox(QStringLiteral("Номенклатурная группа"), this);
    auto *grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("Наименование"), box), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(CheckBox1, 1, 1);
    auto *bar = widgets::buttonBar({Button1}, {Button6});
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addLayout(bar);
    resize(420, 130);

    // Both buttons end the modal run: save through accept once the write succeeds, exit through
    // reject without writing.
    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm29::save));
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
}

TForm29::~TForm29()
{
    if (Form29 == this)
        Form29 = nullptr;
}

// Writes the card to cmn_classifier.item and closes it. Add inserts a new group; any other Tag
// updates the row that is current in the groups list (Form26->item). That list must therefore
// still be on the group being edited, as takeRow leaves it. The name is trimmed before the check,
// so a name of blanks counts as empty and nothing is written.
void TForm29::save()
{
    const QString name = Edit1->text().trimmed();
    // A group without a name could be neither found nor picked.
    if (name.isEmpty()) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return;
    }
    // The flag goes into the statement as the literal 1 or 0, matching the list's b_excluded=1
    // test.
    const QString excluded = CheckBox1->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    Dataset *groups = Form26->item;
    if (Tag == Add)
        DataModule6->SQL_exec->execute(QStringLiteral("INSERT INTO cmn_classifier.item(s_caption, b_excluded) VALUES(")
                                       + sql::quote(name) + QStringLiteral(", ") + excluded + QLatin1Char(')'));
    else
        DataModule6->SQL_exec->execute(QStringLiteral("UPDATE cmn_classifier.item SET s_caption=") + sql::quote(name)
                                       + QStringLiteral(", b_excluded=") + excluded + QStringLiteral(" where id=")
                                       + groups->asString(QStringLiteral("id")));
    // Reopened so the new or renamed group shows at once; this drops the list's position, which
    // the list's callers restore with returnToRow.
    groups->close();
    groups->open();
    accept();
}
