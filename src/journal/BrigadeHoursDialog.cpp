// The brigade member hours dialog (TForm132).
#include "BrigadeHoursDialog.h"

#include "data/Numbers.h"

#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/NumberEdits.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// Points at the most recently constructed dialog.
TForm132 *Form132 = nullptr;

// Label1 starts empty. Button1 is the default button, so Enter runs confirm.
TForm132::TForm132(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form132"));
    setWindowTitle(QStringLiteral("Ввод данных (132)"));
    Form132 = this;

    QFont bold = font();
    bold.setBold(true);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(bold);
    Label2 = new QLabel(QStringLiteral("Отработано (ч.)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(bold);
    Edit1 = new DigitEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Запись"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Отмена"));

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(Edit1, 1, 1);
    auto *bar = widgets::buttonBar({Button1}, {Button2});
    grid->addLayout(bar, 2, 0, 1, 2);

    connect(Button1, &QPushButton::clicked, this, &TForm132::confirm);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// The pointer is cleared only while it still names this dialog, so destroying an older dialog
// leaves a newer one reachable.
TForm132::~TForm132()
{
    if (Form132 == this)
        Form132 = nullptr;
}

// Empty or non-numeric text fails toInt; that case, like 0 or a negative value, shows a message
// and closes the dialog as rejected rather than letting the user retry. For "8", hours becomes 8.
// After a rejection m_hours keeps its previous value.
void TForm132::confirm()
{
    bool ok = false;
    const int value = Edit1->text().toInt(&ok);
    if (!ok) {
        dialogs::error(numbers::notANumber(Edit1->text(), true), this);
        reject();
        return;
    }
    if (value <= 0) {
        dialogs::error(QStringLiteral("Значение должно быть больше 0!"), this);
        reject();
        return;
    }
    m_hours = value;
    accept();
}
