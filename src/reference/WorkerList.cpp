// The workers list and worker picker (TForm5).
#include "WorkerList.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/DataModule.h"
#include "journal/BrigadeHoursDialog.h"
#include "reference/WorkerCard.h"
#include "widgets/DBGrid.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/NumberEdits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Global handle to the workers list, set by the constructor and cleared by the destructor only
// while it still points here.
TForm5 *Form5 = nullptr;

TForm5::TForm5(QWidget *parent) : ListWindow(parent)
{
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Список рабочих"));
    Form5 = this;

    DBGrid1 = makeGrid(DataModule6->Workers, {{QStringLiteral("fio"), QStringLiteral("ФИО"), 300},
                             {QStringLiteral("s_staffpos_hl"), QStringLiteral("Должность"), 250}});

    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Добавить"));
    Button1->setDefault(true);
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Изменить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Удалить"));
    Edit1 = makeSearchField(QStringLiteral("Поиск"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));

    // The search field sits in the button row and takes all the spare width.
    auto *bar = new QHBoxLayout;
    bar->addWidget(Button1);
    bar->addWidget(Button2);
    bar->addWidget(Button3);
    bar->addWidget(Edit1, 1);
    bar->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bar);
    resize(620, 480);

    // The search looks up by fio on Workers and reacts to typing keys only.
    setSearch(Edit1, [] { return DataModule6->Workers; }, QStringLiteral("fio"), SearchKeys::TypingOnly);

    wireButtons(this, DBGrid1, Button1, &TForm5::addWorker, Button2, &TForm5::takeRow, Button3,
                &TForm5::deleteWorker, Button4);
}

TForm5::~TForm5()
{
    if (Form5 == this)
        Form5 = nullptr;
}

void TForm5::manage()
{
    Tag = Manage;
    DataModule6->Workers->open();
    prepareManagement(Button2, {Button1, Button3});
    // picked is reset, so a management run never reports an earlier pick.
    picked = 0;
    dialogs::exec(this);
    DataModule6->Workers->close();
}

std::optional<TForm5::Pick> TForm5::choose(Mode mode)
{
    // The pick is reset so that a cancelled choice returns nullopt rather than an earlier worker.
    m_pick = Pick();
    // The brigade's list keeps "Добавить" as the last opener left it.
    const bool taken = mode == BrigadeMember
                           ? runPicker(mode, DataModule6->Workers, Button2, {Button3}, false)
                           : runPicker(mode, DataModule6->Workers, Button2, {Button1, Button3}, false);
    if (!taken)
        return std::nullopt;
    return m_pick;
}

void TForm5::addWorker()
{
    // Only the name is cleared. Workers is reopened after the card whether it was saved or
    // cancelled.
    Form2->Edit1->clear();
    Form2->setWindowTitle(QStringLiteral("Заведение данных нового работника"));
    Form2->Tag = TForm2::Add;
    Form2->reopenLookups();
    dialogs::exec(Form2);
    DataModule6->Workers->close();
    DataModule6->Workers->open();
}

void TForm5::takeRow()
{
    Dataset *workers = DataModule6->Workers;
    if (workers->isEmpty())
        return;
    const int number = workers->recNo();
    switch (Tag) {
    case Manage:
        Form2->setWindowTitle(QStringLiteral("Изменение данных работника"));
        // The card gets the row's id, name and stored position text; it decides itself what its
        // lookups show.
        Form2->prepareChange(int(workers->asInt(QStringLiteral("id"))), workers->asString(QStringLiteral("fio")),
                             workers->asString(QStringLiteral("s_staffpos_hl")));
        dialogs::exec(Form2);
        workers->close();
        workers->open();
        returnToRow(workers, number);
        break;
    case BrigadeMember:
        // The hours dialog shows the worker's name and starts empty. Only an accepted dialog turns
        // the row into a pick.
        Form132->Label1->setText(workers->asString(QStringLiteral("fio")));
        Form132->Edit1->clear();
        if (dialogs::exec(Form132) != QDialog::Accepted) {
            picked = 0;
            return; // the list stays open for another choice
        }
        // The brigade pick keeps fio as stored, untrimmed, together with the entered hours.
        m_pick = {int(workers->asInt(QStringLiteral("id"))), workers->asString(QStringLiteral("fio")), Form132->hours()};
        picked = 1;
        accept();
        break;
    default:
        // Other picker modes trim the name and carry no hours.
        m_pick = {int(workers->asInt(QStringLiteral("id"))), workers->asString(QStringLiteral("fio")).trimmed(), 0};
        picked = 1;
        accept();
        break;
    }
}

void TForm5::deleteWorker()
{
    Dataset *workers = DataModule6->Workers;
    // The question is asked before the empty check, so on an empty list the user is still asked
    // and then nothing is deleted.
    if (!dialogs::confirmDelete(QStringLiteral("Удалить работника?"), this))
        return;
    if (workers->isEmpty())
        return;
    const int number = workers->recNo();
    // The delete is run through the card's command object.
    Form2->cmd_person->execute(QStringLiteral("delete from accounts_dep.person where id =")
                               + workers->asString(QStringLiteral("id")));
    workers->close();
    workers->open();
    // The list returns to the same position, limited to the new count: with 5 rows, deleting row 5
    // lands on row 4. An empty list is left where it is.
    if (!workers->isEmpty())
        returnToRow(workers, qMin(number, workers->recordCount()));
}
