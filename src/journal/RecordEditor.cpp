// The production record editor (TForm11) and its brigade area.
#include "RecordEditor.h"

#include "data/Command.h"
#include "data/Dataset.h"
#include "data/Numbers.h"
#include "data/SqlFormat.h"
#include "data/DataModule.h"
#include "journal/RecordStore.h"
#include "journal/ShiftJournal.h"
#include "reference/PriceList.h"
#include "reference/WorkerList.h"
#include "timesheets/MonthClosing.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/Dialogs.h"
#include "widgets/Widgets.h"
#include "widgets/ListWindow.h"
#include "widgets/NumberEdits.h"
#include "widgets/RadioGroup.h"
#include "widgets/SuggestionList.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// A dialog that adds, changes or copies one production record. A worker and an operation are taken
// either from typed text, through the two suggestion lists, or from the picker dialogs; each pick
// sets workerId, operId, itemId and the prices, and any hand edit of the field zeroes them again.
// saveRecord checks the fields, builds a records::Record and passes it to records::add or
// records::change with m_saveKey. A successful save locks the record fields and opens the brigade
// area: members are inserted as person_temp rows tied to currentRecordId, listed through person,
// and turned into shares by writeBrigade. Moving on with saveAndNext, or closing the dialog in any
// way, deletes the person_temp rows left and returns to editing. The global Form11 points at the
// live dialog from its constructor until its destructor.
TForm11 *Form11 = nullptr;

namespace {

// Read-only numbers: 4 decimals, halves to even, the client's decimal comma.
QString shown(double value) { return numbers::displayText(numbers::roundHalfEven(value, 4)); }

// Trims the text and parses it as an int, or throws std::runtime_error with the
// numbers::notANumber message: " 12 " gives 12, while "1,5" and an empty field both throw. Callers
// use it both for values and as a bare check.
int wholeNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw std::runtime_error(numbers::notANumber(text, true).toStdString());
    return value;
}

// The checkbox caption that switches the brigade area on.
const QString ShareWithBrigade = QStringLiteral("Доп. оплата");

} // namespace

// Builds the datasets on DataModule6's connection, the widgets, the layout, the tab order and the
// suggestion lists, then wires the handlers. It ends in the unsaved state with the brigade area
// disabled.
TForm11::TForm11(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    Form11 = this;
    Q_ASSERT(DataModule6);

    person = widgets::named(new Dataset(DataModule6->ADO_DB, this), "person");
    // Lists the brigade rows of one record (s_id). The grid's f_count column is f_time*f_count, so
    // it shows a member's hours times the stored rate: 8 hours at 50.25 shows 402. pt_id is the
    // person_temp row that a delete removes.
    person->setSql(QStringLiteral("select pt.id as pt_id, pt.f_time, pt.f_time*pt.f_count as f_count,  p.* from "
                                  "accounts_dep.person p, accounts_dep.person_temp pt where p.id=pt.id_person and "
                                  "pt.id_smena =:s_id"));
    person->declareParam(QStringLiteral("s_id"), ParamList::Type::Integer);
    person->setKeyField(QStringLiteral("pt_id"));
    SmenaIU = widgets::named(new Command(DataModule6->ADO_DB, this), "SmenaIU");
    ins_smena = widgets::named(new Dataset(DataModule6->ADO_DB, this), "ins_smena");
    ins_person = widgets::named(new Command(DataModule6->ADO_DB, this), "ins_person");

    // Typed into (a scanner types too) or filled by the "..." pickers.
    Edit1 = widgets::named(new QLineEdit(this), "Edit1");
    Edit1->setPlaceholderText(QStringLiteral("фамилия или табельный номер"));
    Edit1->setToolTip(QStringLiteral("Фамилия (начало) или табельный номер, Enter — взять первого из списка; "
                                     "F4 — список рабочих"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("..."));
    Button3->setToolTip(QStringLiteral("Выбрать работника из списка (F4 в поле ФИО)"));
    Edit2 = widgets::named(new QLineEdit(this), "Edit2");
    Edit2->setPlaceholderText(QStringLiteral("марка и операция или код, например: кр90 шл"));
    Edit2->setToolTip(QStringLiteral("Начала слов марки и операции («кр90 шл», «кр9ш») или код операции, "
                                     "Enter — взять первую из списка; F4 — список операций"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("..."));
    Button4->setToolTip(QStringLiteral("Выбрать операцию из списка (F4 в поле «Операция»)"));
    Edit3 = widgets::named(new DigitEdit(this), "Edit3");
    Edit6 = widgets::named(new DigitEdit(this), "Edit6");
    // Hours and rejects start at 0; quantity and colour start empty.
    Edit6->setText(QStringLiteral("0"));
    Edit5 = widgets::named(new DigitEdit(this), "Edit5");
    DTimeP = widgets::named(new DatePicker(this), "DTimeP");
    Edit4 = widgets::named(new DigitEdit(this), "Edit4");
    Edit4->setText(QStringLiteral("0"));
    Edit8 = widgets::displayField(this, "Edit8");
    Edit7 = widgets::displayField(this, "Edit7");
    Edit9 = widgets::displayField(this, "Edit9");
    // The pickers are not auto-default, so Enter in a field never opens them.
    for (QPushButton *b : {Button3, Button4}) {
        b->setFixedWidth(28);
        b->setAutoDefault(false);
    }
    // The filter gives these four fields their Enter handling and recalculates when quantity or
    // hours lose focus.
    for (QLineEdit *e : {static_cast<QLineEdit *>(Edit3), static_cast<QLineEdit *>(Edit6), static_cast<QLineEdit *>(Edit5),
                         static_cast<QLineEdit *>(Edit4)})
        e->installEventFilter(this);
    // The day comes from the journal: a Tab one short of "Брак" must not land
    // in it, where a typed digit would move the record to another month. It
    // is still changed with the mouse.
    DTimeP->setFocusPolicy(Qt::ClickFocus);

    LabelClosed = widgets::named(new QLabel(this), "LabelClosed");
    LabelClosed->setWordWrap(true);
    LabelClosed->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0); font-weight: bold;"));
    LabelClosed->hide();

    auto *record = new QGroupBox(QStringLiteral("Закрыто мастером"), this);
    auto *grid = new QGridLayout(record);
    const auto label = [record](const QString &text) { return new QLabel(text, record); };
    auto *first = new QHBoxLayout;
    first->addWidget(label(QStringLiteral("ФИО")));
    first->addWidget(Edit1, 2);
    first->addWidget(Button3);
    first->addSpacing(12);
    first->addWidget(label(QStringLiteral("Операция")));
    first->addWidget(Edit2, 3);
    first->addWidget(Button4);
    grid->addLayout(first, 0, 0, 1, 8);
    Label6 = widgets::named(label(QStringLiteral("Цвет")), "Label6");
    const QList<QPair<QWidget *, QWidget *>> second = {
        {label(QStringLiteral("Кол-во")), Edit3}, {label(QStringLiteral("Время")), Edit6}, {Label6, Edit5},
        {label(QStringLiteral("Дата")), DTimeP},  {label(QStringLiteral("Брак")), Edit4},
        {label(QStringLiteral("Цена база")), Edit8}, {label(QStringLiteral("Цена итог")), Edit7},
        {label(QStringLiteral("Сумма")), Edit9}};
    // Each pair takes one column, with the label in row 1 and the field in row 2. The eight pairs
    // match the eight columns spanned by the first row.
    for (int i = 0; i < second.size(); ++i) {
        grid->addWidget(second[i].first, 1, i);
        grid->addWidget(second[i].second, 2, i);
    }

    CheckBox1 = widgets::named(new QCheckBox(ShareWithBrigade, this), "CheckBox1");
    RadioGroup1 = widgets::named(new RadioGroup(QString(), {QStringLiteral("Подсобный рабочий"), QStringLiteral("Оператор покраски")}, this),
                        "RadioGroup1");
    DBGrid1 = widgets::named(new DBGrid(this), "DBGrid1");
    DBGrid1->setGridColumns({{QStringLiteral("fio"), QStringLiteral("ФИО"), 220},
                             {QStringLiteral("s_staffpos_hl"), QStringLiteral("Должность"), 160},
                             {QStringLiteral("f_time"), QStringLiteral("Время (ч.)"), 80},
                             {QStringLiteral("f_count"), QStringLiteral("Сумма (р.)"), 90}});
    auto *source = new DataSource(this);
    source->setDataSet(person);
    DBGrid1->setDataSource(source);
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Добавить"));
    Button7 = widgets::makeButton(this, "Button7", QStringLiteral("Удалить"));
    Button6 = widgets::makeButton(this, "Button6", QStringLiteral("Сохранить"));
    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Запись"));
    // Button1 is the only default button; every other button is set not to become default.
    Button1->setDefault(true);
    ButtonNext = widgets::makeButton(this, "ButtonNext", QStringLiteral("Запись и следующая"));
    ButtonNext->setAutoDefault(false);
    Button2 = widgets::makeButton(this, "Button2", QString());
    Button2->setToolTip(QStringLiteral("Закрыть"));
    Button2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    Button2->setAutoDefault(false);
    for (QPushButton *b : {Button5, Button7, Button6})
        b->setAutoDefault(false);
    // Each key is named in its control's tooltip.
    widgets::buttonShortcut(this, Button1, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)},
                            QStringLiteral("Записать (Enter в поле «Брак», Ctrl+Enter из любого поля)"));
    widgets::buttonShortcut(this, ButtonNext, {Qt::Key_F9},
                            QStringLiteral("Записать и начать следующую запись того же дня и смены с той же операцией (F9); "
                                           "после «Запись» — сохранить доли бригады, если отмечена «Доп. оплата», "
                                           "и перейти к следующей"));
    widgets::buttonShortcut(this, CheckBox1, {Qt::Key_F6}, QStringLiteral("Разделить доплату с бригадой (F6), после «Запись»"));
    widgets::buttonShortcut(this, Button5, {Qt::Key_Insert}, QStringLiteral("Добавить члена бригады (Insert)"));
    Button7->setToolTip(QStringLiteral("Удалить выбранного члена бригады (Delete в списке бригады)"));
    Button6->setToolTip(QStringLiteral("Сохранить доли бригады и закрыть окно (F9 — сохранить и перейти к следующей записи)"));
    // Filtered so that Delete in the brigade list removes the selected member.
    DBGrid1->installEventFilter(this);

    auto *brigade = new QHBoxLayout;
    auto *kind = new QVBoxLayout;
    kind->addWidget(CheckBox1);
    kind->addWidget(RadioGroup1);
    brigade->addLayout(kind);
    brigade->addWidget(DBGrid1, 1);
    auto *actions = new QVBoxLayout;
    actions->addWidget(Button5);
    actions->addWidget(Button7);
    actions->addWidget(Button6);
    actions->addStretch(1);
    brigade->addLayout(actions);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Button1);
    bottom->addWidget(ButtonNext);
    bottom->addStretch(1);
    bottom->addWidget(Button2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LabelClosed);
    layout->addWidget(record);
    layout->addLayout(brigade, 1);
    layout->addLayout(bottom);
    resize(1000, 420);

    // Each field followed by its picker; then the numbers, the brigade and
    // the buttons.
    const QList<QWidget *> order = {Edit1, Button3, Edit2, Button4, Edit3, Edit6, Edit5, Edit4, CheckBox1, RadioGroup1,
                                    DBGrid1, Button5, Button7, Button6, Button1, ButtonNext, Button2};
    // Links each widget to the next in turn. DTimeP is left out, so Tab never reaches the date.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
    // Must run after Edit1, Edit2 and their pickers exist, since the lists attach to them.
    buildSuggestions();

    connect(Button3, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::pickWorker));
    connect(Button4, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::pickOperation));
    connect(Button1, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::save));
    connect(ButtonNext, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::saveAndNext));
    // textEdited is emitted only for user edits, not for setText, so a pick that writes the field
    // keeps its id. Typing over the text drops the id.
    connect(Edit1, &QLineEdit::textEdited, this, &TForm11::forgetWorker);
    connect(Edit2, &QLineEdit::textEdited, this, &TForm11::forgetOperation);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(CheckBox1, &QCheckBox::toggled, this, &TForm11::brigadeToggled);
    // A new date may fall in a closed month, so the warning is checked again.
    connect(DTimeP, &DatePicker::dateAccepted, this, [this] { dialogs::guarded([this] { showClosedMonth(); }, this); });
    connect(Button5, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::addMember));
    connect(Button7, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::removeMember));
    connect(Button6, &QPushButton::clicked, this, dialogs::handler(this, &TForm11::saveBrigade));
    // Starts unlocked: the colour follows the operation, and the checkbox and brigade list are
    // disabled.
    setSavedState(false);
}

// Clears the global only if it still points at this dialog.
TForm11::~TForm11()
{
    if (Form11 == this)
        Form11 = nullptr;
}

bool TForm11::eventFilter(QObject *watched, QEvent *event)
{
    // Delete in the grid works only while the remove button is enabled. The key is consumed either
    // way, so the grid never handles it itself.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        if (Button7->isEnabled())
            Button7->click();
        return true;
    }
    // The focus-out is not consumed, so focus still moves after the totals are recalculated.
    if (event->type() == QEvent::FocusOut && (watched == Edit3 || watched == Edit6))
        dialogs::guarded([this] { recalculate(); }, this);
    // Enter goes on to the next field and saves only from the last ("Брак"),
    // or from anywhere with Ctrl+Enter: a record is not saved half typed.
    if (event->type() == QEvent::KeyPress && (watched == Edit3 || watched == Edit6 || watched == Edit5 || watched == Edit4)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Edit4 ("Брак") is the last field of the record, so plain Enter saves only from
            // there.
            if (watched == Edit4 || (key->modifiers() & Qt::ControlModifier))
                Button1->click();
            else
                focusNextChild();
            return true;
        }
    }
    // Every other event, and every other key in these fields, gets default handling.
    return QDialog::eventFilter(watched, event);
}

void TForm11::prepareForShowing()
{
    // Kept so that a change also checks the month the record had when it was opened.
    m_openedDay = DTimeP->date();
    // A new opening must not reuse the key of a save left unfinished by an earlier one.
    m_saveKey = {};
    m_brigadeKey = {};
    showClosedMonth();
    // The lists are read anew: a worker added meanwhile is found.
    m_workers.reset();
    m_operations.reset();
    Edit1->setFocus();
    CheckBox1->setChecked(false);
    // setChecked(false) emits toggled only when the state changes, so the brigade widgets are
    // disabled explicitly.
    brigadeToggled(false);
    RadioGroup1->setItemIndex(0);
    RadioGroup1->setEnabled(false);
}

void TForm11::showClosedMonth()
{
    QStringList closed;
    // For a change, both the opened day and the current date are checked; in the other modes the
    // invalid QDate yields an empty month and is skipped. Two days in the same month are listed
    // once, and two different closed months are joined with a comma.
    for (const QDate &day : {Tag == Change ? m_openedDay : QDate(), DTimeP->date()}) {
        const QString month = day.isValid() ? closing::monthText(day.month(), day.year()) : QString();
        if (!month.isEmpty() && !closed.contains(month) && closing::isClosed(*DataModule6, day.month(), day.year()))
            closed.append(month);
    }
    LabelClosed->setText(closed.isEmpty() ? QString()
                                          : QStringLiteral("Месяц %1 закрыт для изменений: эта запись не сохранится. Чтобы её "
                                                           "изменить, администратор должен открыть месяц снова («Табель» › "
                                                           "«Закрыть месяц…»).")
                                                .arg(closed.join(QStringLiteral(", "))));
    LabelClosed->setVisible(!closed.isEmpty());
}

bool TForm11::isPainting() const
{
    // Matches "КРАСКА" anywhere in the operation text, ignoring case.
    return Edit2->text().toUpper().contains(QStringLiteral("КРАСКА"));
}

void TForm11::switchColour()
{
    const bool painting = isPainting();
    // A colour kept from another operation would be saved with a record that takes none, so it is
    // cleared.
    if (!painting)
        Edit5->clear();
    Edit5->setEnabled(painting);
    Label6->setEnabled(painting);
}

void TForm11::buildSuggestions()
{
    // A failed read is shown like any refused statement; nothing is listed.
    const auto read = [this](auto &list, auto reader) {
        // A list is read lazily, at its first use in an opening. A failed read leaves it empty, so
        // the next keystroke tries again.
        if (!list)
            dialogs::guarded([&] { list = reader(*DataModule6); }, this);
        return list.has_value();
    };
    // The rows of a list (read at the first keystroke) that the text names, labelled.
    const auto suggest = [read](auto &list, auto reader, auto find) {
        // The list is captured by reference, so it is the member that is read and later reset by
        // prepareForShowing. reader and find are copied in.
        return [&list, read, reader, find](const QString &text) {
            QVector<SuggestionList::Suggestion> found;
            if (read(list, reader))
                for (int row : find(*list, text))
                    found.append({row, typeahead::label(list->at(row))});
            return found;
        };
    };
    WorkerSuggestions = widgets::named(
        new SuggestionList(
            Edit1,
            suggest(m_workers, typeahead::readWorkers, typeahead::findWorkers),
            [](const QString &text) {
                return text.isEmpty() ? QStringLiteral("Введите начало фамилии или табельный номер; F4 — список рабочих")
                                      : QStringLiteral("Нет работника «%1»: проверьте фамилию или табельный номер; "
                                                       "F4 — список рабочих").arg(text);
            },
            [this] { return workerId != 0; }),
        "WorkerSuggestions");
    WorkerSuggestions->setBrowseButton(Button3);
    connect(WorkerSuggestions, &SuggestionList::taken, this, [this](int row) {
        // row indexes the same m_workers that produced the suggestion. A typed pick carries no
        // hours, hence 0.
        const typeahead::Worker &w = m_workers->at(row);
        takeWorker({w.id, w.fio, 0});
        goTo(Edit2);
    });
    // Passing on without a pick still moves to the operation field.
    connect(WorkerSuggestions, &SuggestionList::passed, this, [this] { goTo(Edit2); });

    OperationSuggestions = widgets::named(
        new SuggestionList(
            Edit2,
            suggest(m_operations, typeahead::readOperations, typeahead::findOperations),
            [](const QString &text) {
                return text.isEmpty() ? QStringLiteral("Введите начала слов марки и операции или код; F4 — список операций")
                                      : QStringLiteral("Нет операции «%1»: проверьте марку и операцию или код; "
                                                       "F4 — список операций").arg(text);
            },
            [this] { return operId != 0; }),
        "OperationSuggestions");
    OperationSuggestions->setBrowseButton(Button4);
    connect(OperationSuggestions, &SuggestionList::taken, this, [this](int row) {
        const typeahead::Operation &o = m_operations->at(row);
        // Run under guarded, so a failure shows its message and the focus still moves on.
        dialogs::guarded([&] { takeOperation(TForm4::pickOf(o.itemId, o.operId, o.naimen, o.basePrice, o.marka, o.kind)); },
                         this);
        goTo(Edit3);
    });
    connect(OperationSuggestions, &SuggestionList::passed, this, [this] { goTo(Edit3); });
}

void TForm11::goTo(QLineEdit *field)
{
    // Selected whole, so typing replaces it, even when the focus arrives
    // only once the window is active again after a picker.
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
}

void TForm11::pickWorker()
{
    std::optional<TForm5::Pick> pick;
    {
        // The keeper lives only while the picker is open, so it ends before goTo moves focus.
        const dialogs::FocusKeeper keep(this);
        pick = Form5->choose(TForm5::RecordWorker);
    }
    if (pick) {
        takeWorker(*pick);
        goTo(Edit2);
    }
}

void TForm11::takeWorker(const TForm5::Pick &pick)
{
    Edit1->setText(pick.fio);
    workerId = pick.id;
}

void TForm11::forgetWorker() { workerId = 0; }

void TForm11::pickOperation()
{
    std::optional<TForm4::Pick> pick;
    {
        const dialogs::FocusKeeper keep(this);
        // A new record opens the picker with no operation preselected; a change or copy opens it
        // on the current one.
        pick = Form4->choose(Tag == Add ? 0 : operId);
        Form4->Button2->setDefault(false);
    }
    if (pick) {
        takeOperation(*pick);
        goTo(Edit3);
    } else {
        // On cancel the colour state and totals are still refreshed from whatever is chosen now.
        switchColour();
        recalculate();
    }
}

void TForm11::takeOperation(const TForm4::Pick &pick)
{
    // The ids are set before setText. setText does not emit textEdited, so forgetOperation is not
    // triggered.
    itemId = pick.itemId;
    operId = pick.operId;
    price = pick.price;
    basePrice = pick.basePrice;
    Edit2->setText(pick.text);
    switchColour();
    recalculate();
}

void TForm11::forgetOperation()
{
    // No operation, no price: nothing of the one typed over stays on show.
    itemId = 0;
    operId = 0;
    price = 0;
    basePrice = 0;
    for (QLineEdit *e : {Edit7, Edit8, Edit9})
        e->clear();
    Edit5->clear();
    Edit5->setEnabled(false);
    Label6->setEnabled(false);
}

void TForm11::recalculate()
{
    // Empty hours or quantity become 0. Hours are then parsed only to check them: a non-integer
    // throws before any total changes.
    if (Edit6->text().isEmpty())
        Edit6->setText(QStringLiteral("0"));
    wholeNumber(Edit6->text());
    if (Edit3->text().isEmpty())
        Edit3->setText(QStringLiteral("0"));
    Edit7->setText(shown(price));
    Edit8->setText(shown(basePrice));
    // Sum = quantity × final price: 12 × 3.5 shows 42, rounded to 4 decimals half to even.
    Edit9->setText(shown(Edit3->text().toDouble() * price));
}

void TForm11::save() { saveRecord(); }

bool TForm11::saveRecord()
{
    // Reset first, so a refused save never leaves the previous colour for writeBrigade.
    colour = 0;
    // A name or mark typed but never taken names nobody: say how to take it.
    if (!Edit1->text().trimmed().isEmpty() && workerId == 0) {
        dialogs::error(QStringLiteral("Работник не выбран: введите начало фамилии или табельный номер и нажмите Enter, "
                                      "или выберите его кнопкой «...»."),
                       this);
        return false;
    }
    if (!Edit2->text().trimmed().isEmpty() && operId == 0) {
        dialogs::error(QStringLiteral("Операция не выбрана: введите марку и операцию или код и нажмите Enter, "
                                      "или выберите её кнопкой «...»."),
                       this);
        return false;
    }
    // Colour is required only for painting. Hours and rejects start at "0" but can be erased.
    const bool missing = Edit1->text().trimmed().isEmpty() || Edit2->text().trimmed().isEmpty()
                         || Edit3->text().trimmed().isEmpty() || Edit4->text().trimmed().isEmpty()
                         || Edit6->text().trimmed().isEmpty() || (isPainting() && Edit5->text().trimmed().isEmpty());
    if (missing) {
        dialogs::error(QStringLiteral("Все поля должны быть заполнены!"), this);
        return false;
    }
    // A non-integer colour throws here, before anything is written.
    colour = Edit5->text().trimmed().isEmpty() ? 0 : wholeNumber(Edit5->text());
    // What is hardly ever meant is asked, with "Нет" taken by Enter.
    const auto confirmed = [this](const QString &question) {
        return dialogs::message(question, QStringLiteral("Запись"), dialogs::Icon::Question, dialogs::Buttons::YesNoDefaultNo,
                                this)
               == dialogs::Answer::Yes;
    };
    // Zero hours and zero pieces are each asked about separately, in that order.
    if (wholeNumber(Edit6->text()) == 0
        && !confirmed(QStringLiteral("В записи 0 часов. Записать её так? Часы работника попадут в табель только из записи.")))
        return false;
    if (wholeNumber(Edit3->text()) == 0 && !confirmed(QStringLiteral("В записи 0 штук. Записать её так?")))
        return false;
    const QDate journalDay = Form1->DateT->date();
    const QDate day = DTimeP->date();
    // Skipped when the journal has no valid date. With the journal on 15.03 and a record dated
    // 02.04, the user is asked about April.
    if (journalDay.isValid() && (day.year() != journalDay.year() || day.month() != journalDay.month())
        && !confirmed(QStringLiteral("Дата записи %1 — в другом месяце, чем день журнала %2. Записать в %3?")
                          .arg(day.toString(QStringLiteral("dd.MM.yyyy")), journalDay.toString(QStringLiteral("dd.MM.yyyy")),
                               closing::monthText(day.month(), day.year()))))
        return false;
    records::Record record;
    record.workerId = workerId;
    record.itemId = itemId;
    record.operId = operId;
    // The price is stored as text rounded to 4 decimals half to even, matching what Edit7 shows.
    record.price = numbers::generalText(numbers::roundHalfEven(price, 4));
    record.quantity = wholeNumber(Edit3->text());
    record.rejects = wholeNumber(Edit4->text());
    record.hours = wholeNumber(Edit6->text());
    record.colour = colour;
    record.shift = Form1->currentShift();
    record.day = DTimeP->date();

    // The record and its timesheet cells are one transaction; messages wait
    // until it is over, so no workstation waits on a box left open here.
    const records::SaveResult result =
        Tag == Add || Tag == Copy
            ? records::add(*DataModule6, record, *ins_smena, m_saveKey)
            : records::change(*DataModule6, recordId, record, *SmenaIU, m_saveKey);
    // Settled either way: the next save is a save of its own.
    m_saveKey = {};
    // A duplicate leaves the fields editable, so the user can change them and save again.
    if (result.outcome == records::Outcome::Duplicate) {
        dialogs::error(QStringLiteral("Позиция с такими параметрами уже заведена!"), this);
        return false;
    }
    if (result.outcome == records::Outcome::Gone) {
        // Nothing is left to write to: the fields stay as typed, but this
        // opening cannot save them anywhere else.
        setSavedState(true);
        refreshJournal();
        dialogs::error(QStringLiteral("Позиция уже удалена на другом рабочем месте: изменения не записаны. "
                                      "Список обновлён."),
                       this);
        return false;
    }
    // The id that brigade rows are attached to and later deleted by.
    currentRecordId = result.id;
    if (result.earlier)
        dialogs::message(QStringLiteral("Связь с сервером прерывалась, но запись была сохранена ещё до обрыва: "
                                        "второй раз она не записана. Если после обрыва вы меняли поля, откройте "
                                        "запись в журнале и измените её."),
                         QStringLiteral("Запись"), dialogs::Icon::Information, dialogs::Buttons::Ok, this);

    refreshJournal();
    // The save changed timesheet cells, so the three timesheet datasets are closed rather than
    // left showing the old rows.
    for (Dataset *sheet : {DataModule6->H_Tabel_1, DataModule6->H_Tabel_2, DataModule6->H_Tabel_3})
        sheet->close();

    // Locks the record, lists the brigade of the new id, and unlocks the checkbox and the list,
    // which stay disabled while unsaved.
    setSavedState(true);
    reopenBrigade();
    DBGrid1->setEnabled(true);
    CheckBox1->setEnabled(true);
    // The brigade is next, by F6 or Space.
    CheckBox1->setFocus(Qt::OtherFocusReason);
    return true;
}

void TForm11::saveAndNext()
{
    // Before a save, F9 saves first and stops if the save is refused. After a save, it writes the
    // brigade shares only when "Доп. оплата" is ticked.
    if (!m_saved) {
        if (!saveRecord())
            return;
    } else if (CheckBox1->isChecked()) {
        writeBrigade();
        refreshJournal();
    }
    // The shares are written by then, so the person_temp rows of the saved record are deleted
    // before the next record starts.
    dropBrigadeRows();
    startNewRecord(true);
    // The new record is checked against the month of the date it keeps.
    m_openedDay = DTimeP->date();
    showClosedMonth();
    Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm11::startNewRecord(bool keepOperation)
{
    setWindowTitle(QStringLiteral("Заведение новой позиции (11)"));
    // Add makes the next save an insert even after a change or copy. The date is kept.
    Tag = Add;
    recordId = 0;
    workerId = 0;
    Edit1->clear();
    Edit3->clear();
    Edit4->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    Edit9->clear();
    // When the operation is kept, its ids, prices and colour all stay as they are.
    if (!keepOperation) {
        Edit2->clear();
        forgetOperation();
    }
    m_saveKey = {};
    m_brigadeKey = {};
    setSavedState(false);
}

// Reopens the journal's shift data and returns to the same row number, by position rather than by
// record id.
void TForm11::refreshJournal()
{
    Dataset *shiftData = Form1->ShiftData();
    const int number = shiftData->recNo();
    shiftData->close();
    shiftData->open();
    ListWindow::returnToRow(shiftData, number);
}

void TForm11::setSavedState(bool saved)
{
    m_saved = saved;
    // The record fields, the date and "Запись" lock together once saved.
    for (QWidget *w : std::initializer_list<QWidget *>{Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9,
                                                       DTimeP, Button1})
        w->setEnabled(!saved);
    if (!saved) {
        // Back to editing: the colour follows the operation again.
        switchColour();
        CheckBox1->setChecked(false);
        CheckBox1->setEnabled(false);
        DBGrid1->setEnabled(false);
        brigadeToggled(false);
    }
}

void TForm11::brigadeToggled(bool on)
{
    // The kind, the member buttons and the list follow the checkbox.
    for (QWidget *w : std::initializer_list<QWidget *>{RadioGroup1, Button5, Button6, Button7, DBGrid1})
        w->setEnabled(on);
}

void TForm11::reopenBrigade()
{
    // Closed before the parameter is changed, then opened on the current record id.
    person->close();
    person->setParam(QStringLiteral("s_id"), currentRecordId);
    person->open();
}

void TForm11::addMember()
{
    // The rate is the record's earnings per hour: without hours there is none,
    // so say so before a member is chosen.
    const double recordHours = DataModule6->FormatDecimal(Edit6->text().trimmed()).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    // Zero hours would divide by zero in the rate, so the error comes before a member is chosen.
    if (recordHours == 0) {
        dialogs::error(QStringLiteral("У записи 0 часов: доплату бригаде рассчитать нельзя. Укажите время записи."), this);
        return;
    }
    const auto member = Form5->choose(TForm5::BrigadeMember);
    if (!member)
        return;
    memberId = member->id;
    memberHours = member->hours;
    const double quantity = Edit3->text().trimmed().toDouble() - Edit4->text().trimmed().toDouble();
    const double coefficient = RadioGroup1->itemIndex() == 1 ? 1.2 : 0.7;
    // rate = coefficient × price × (quantity − rejects) / hours, to 2 decimals. With price 10,
    // quantity 100, rejects 4 and 8 hours, a helper (0.7) gets 84 and a painting operator (1.2)
    // gets 144. A 5-hour member then shows 420 or 720.
    memberRate = numbers::roundHalfEven(coefficient * price * quantity / recordHours, 2);
    // The list is closed around the insert and reopened after it, so the new row appears.
    person->close();
    ins_person->execute(QStringLiteral("insert into accounts_dep.person_temp(id_smena, id_person, f_count, f_time) values(")
                        + sql::integer(currentRecordId) + QLatin1Char(',') + sql::integer(memberId) + QStringLiteral(", ")
                        + DataModule6->FormatDecimal(numbers::generalText(memberRate)) + QStringLiteral(", ")
                        + DataModule6->FormatDecimal(numbers::generalText(memberHours)) + QLatin1Char(')'));
    reopenBrigade();
}

void TForm11::removeMember()
{
    // With no rows there is nothing to delete and nothing to confirm.
    if (person->isEmpty())
        return;
    if (!dialogs::confirmDeleteRow(QStringLiteral("%1: %2 ч., %3 р.")
                                       .arg(person->asString(QStringLiteral("fio")).trimmed(),
                                            numbers::displayText(person->asFloat(QStringLiteral("f_time"))),
                                            numbers::displayText(person->asFloat(QStringLiteral("f_count")))),
                                   this))
        return;
    // Deletes by pt_id, the single person_temp row under the cursor.
    SmenaIU->execute(QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id=") + person->asString(QStringLiteral("pt_id")));
    reopenBrigade();
}

void TForm11::saveBrigade()
{
    // Shares are written before done(), which then deletes the person_temp rows through
    // finishClosing.
    writeBrigade();
    setSavedState(false);
    person->close();
    refreshJournal();
    accept();
}

void TForm11::writeBrigade()
{
    QVector<records::Share> shares;
    // Every brigade row becomes a share: person id, the listed total (hours × rate), hours and
    // pt_id. The share takes the record's item, date, shift and the colour of the last save.
    for (person->first(); !person->eof(); person->next())
        shares.append({int(person->asInt(QStringLiteral("id"))),
                       DataModule6->FormatDecimal(numbers::generalText(person->asFloat(QStringLiteral("f_count")))),
                       DataModule6->FormatDecimal(numbers::generalText(person->asFloat(QStringLiteral("f_time")))),
                       int(person->asInt(QStringLiteral("pt_id")))});
    records::addBrigadeShares(*DataModule6, shares, itemId, DTimeP->date(), Form1->currentShift(), colour, *SmenaIU,
                              m_brigadeKey);
    // Reset after the call, so the next write uses a fresh key.
    m_brigadeKey = {};
}

void TForm11::done(int result)
{
    // Any way of closing passes here, including accept, reject and Escape. The cleanup runs
    // guarded so that a failure still lets the dialog close.
    dialogs::guarded([this] { finishClosing(); }, this);
    QDialog::done(result);
}

void TForm11::finishClosing()
{
    dropBrigadeRows();
    setSavedState(false);
}

void TForm11::dropBrigadeRows()
{
    // With no saved record (id 0) there are no rows to delete. Otherwise every person_temp row of
    // that record is deleted, written as shares or not.
    if (currentRecordId != 0)
        DataModule6->DelSmena->execute(QStringLiteral("DELETE FROM accounts_dep.person_temp WHERE id_smena=")
                                       + sql::integer(currentRecordId));
    person->close();
}
