// The shift journal window (TForm1) with the main menu.
#include "ShiftJournal.h"

#include "app/ConnectionSettings.h"
#include "app/DatabaseRelease.h"
#include "app/LoginWindow.h"
#include "app/Watchdog.h"
#include "data/Command.h"
#include "data/Connection.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/Numbers.h"
#include "data/Schema.h"
#include "data/Table.h"
#include "data/DataModule.h"
#include "journal/RecordStore.h"
#include "journal/RecordEditor.h"
#include "reference/GroupList.h"
#include "reference/ProductList.h"
#include "reference/PriceList.h"
#include "reference/WorkerList.h"
#include "reference/OperationKindList.h"
#include "reports/SummaryReports.h"
#include "timesheets/GeneralPayroll.h"
#include "timesheets/ShiftTimesheet.h"
#include "timesheets/TimesheetByGroups.h"
#include "timesheets/HistoryWindow.h"
#include "timesheets/HouseholdWorksList.h"
#include "timesheets/MonthClosingWindow.h"
#include "app/AccessCodesWindow.h"
#include "timesheets/PieceworkTimesheet.h"
#include "widgets/DBGrid.h"
#include "widgets/DatePicker.h"
#include "widgets/DayOffBox.h"
#include "widgets/Dialogs.h"
#include "widgets/ServerWait.h"
#include "widgets/Widgets.h"
#include "widgets/NumberEdits.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

// The one journal window: the constructor points it here, and the destructor clears it only while
// it still points to this window.
TForm1 *Form1 = nullptr;

namespace {

// Text colours of the approval mark in the grid: green for an approved record, red for any other
// mark.
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);

// Either approved mark counts, the current one or the older one. Any other text, empty included,
// counts as not approved, so toggleApproval turns it into the current approved mark.
bool isApproved(const QString &mark)
{
    return mark == QString::fromUtf16(marks::Approved) || mark == QString::fromUtf16(marks::ApprovedOld);
}

// Hourglass for the length of a reload.
QString trimmedNumber(double value)
{
    // Shortest decimal text of the value rounded to 4 places, decimal comma.
    return numbers::displayText(numbers::roundHalfEven(value, 4));
}

} // namespace

// The order matters: Form1 is set before anything is built; the data module exists before
// buildWindow binds data sources to its shift lists and commands to its connection;
// connectDatabase comes last because it starts Timer1, which buildWindow creates.
TForm1::TForm1(const QStringList &arguments, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Табель"));
    Form1 = this;
    // Every window from the login on appears whole on the screen it opens on.
    widgets::keepWindowsOnScreen();
    DataModule6 = new TDataModule6(this);
    buildWindow();
    connectDatabase(arguments);
}

// The global is cleared only when it still names this window, so a journal window made later keeps
// its pointer.
TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// Three ways out end the program. Settings that cannot be used exit with code 2 and set
// m_settingsRefused. A database of another release exits with 0. Any std::exception from applying
// the settings or opening the connection also exits with 0. Only a full success shows the login
// and sets m_connected.
void TForm1::connectDatabase(const QStringList &arguments)
{
    TForm23 *login = nullptr;
    // Arguments or a workstation's file that cannot be used are said as they
    // are, not hidden behind a failed connection to some other server.
    const connection_settings::Choice target = connection_settings::forCommandLine(arguments);
    if (!target.problem.isEmpty()) {
        m_settingsRefused = true;
        dialogs::error(target.problem, this);
        QCoreApplication::exit(2);
        close();
        return;
    }
    try {
        // Closed before the settings are applied, so the open below uses the target just chosen.
        DataModule6->ADO_DB->close();
        connection_settings::apply(*DataModule6->ADO_DB, target.target);
        // A station with a standby says so while it waits for it.
        DataModule6->ADO_DB->setWaitNotice({});
        if (target.target.hasStandby()) {
            // The wait window is made once and kept, so a second connect watches through the same
            // window.
            if (!m_serverWait)
                m_serverWait = new TServerWait(this);
            m_serverWait->watch(*DataModule6->ADO_DB);
        }
        // Reports the plant sends to the standby read there, on a connection
        // of their own opened at the first report; saves stay on the primary.
        Connection *reports = nullptr;
        // Entered only when the target has a standby, so m_serverWait was created just above and
        // is never null here.
        if (target.target.hasStandby() && target.target.reportsFromStandby) {
            reports = new Connection;
            connection_settings::apply(*reports, target.target, connection_settings::Use::Reads);
            m_serverWait->watch(*reports);
        }
        // Null when no reports connection was made.
        DataModule6->setReportsConnection(reports);
        // A server that cannot be reached throws here and ends in the catch below, with Timer1 not
        // yet started.
        DataModule6->ADO_DB->open();
        // A database not brought to this release: the program ends before the
        // watchdog could stamp its version there.
        if (const QString refusal = database_release::refusal(*DataModule6->ADO_DB); !refusal.isEmpty()) {
            DataModule6->ADO_DB->close();
            dialogs::error(refusal, this);
            QCoreApplication::exit(0);
            close();
            return;
        }
        // The watchdog runs from creation on, also while the login is still shown.
        Timer1->start();
        // The login window has no parent and is shown without waiting for it; m_connected is set
        // only once it is up.
        login = new TForm23;
        login->show();
        m_connected = true;
    } catch (const std::exception &e) {
        // Stopped so the watchdog does not poll a connection that failed. login is still null when
        // the failure came before it was created, and deleting null does nothing.
        Timer1->stop();
        delete login;
        // The fixed first line, then where it tried and why it failed.
        dialogs::message(QStringLiteral("Подключение к БД отсутсвует!!!\n")
                             + connection_settings::connectionFailure(target.target, QString::fromUtf8(e.what())),
                         QStringLiteral("Ошибка!"), dialogs::Icon::Error, dialogs::Buttons::Ok, this);
        QCoreApplication::exit(0);
        close();
    }
}

void TForm1::buildWindow()
{
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // A fixed-size dialog with only title, system menu and close button, so it cannot be resized
    // or maximised.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // One data source for each of the four shift lists (Smena1 to Smena4); shiftSource picks the
    // one for ShiftNo, and the grid shows that one.
    DataSource1 = widgets::named(new DataSource(this), "DataSource1");
    DataSource2 = widgets::named(new DataSource(this), "DataSource2");
    DataSource3 = widgets::named(new DataSource(this), "DataSource3");
    DataSource4 = widgets::named(new DataSource(this), "DataSource4");
    DataSource1->setDataSet(DataModule6->Smena1);
    DataSource2->setDataSet(DataModule6->Smena2);
    DataSource3->setDataSet(DataModule6->Smena3);
    DataSource4->setDataSet(DataModule6->Smena4);

    // Writes one record's approval mark by id; toggleApproval fills both parameters before each
    // run.
    updtOK = widgets::named(new Command(DataModule6->ADO_DB, this), "updtOK");
    updtOK->setSql(QStringLiteral("update accounts_dep.smena set ok=:ok where id=:id"));
    updtOK->declareParam(QStringLiteral("ok"), ParamList::Type::Text);
    updtOK->declareParam(QStringLiteral("id"), ParamList::Type::Integer);

    ver = widgets::named(new Table(DataModule6->ADO_DB, this), "ver");
    ver->setTableName(QStringLiteral("accounts_dep.ver"));
    ver->setOrderBy(QStringLiteral("id"));

    // The fourth button is the overtime list, which the code handles as shift 4.
    RadioButton1 = widgets::named(new QRadioButton(QStringLiteral("Смена №1"), this), "RadioButton1");
    RadioButton2 = widgets::named(new QRadioButton(QStringLiteral("Смена №2"), this), "RadioButton2");
    RadioButton3 = widgets::named(new QRadioButton(QStringLiteral("Смена №3"), this), "RadioButton3");
    RadioButton4 = widgets::named(new QRadioButton(QStringLiteral("Переработка"), this), "RadioButton4");
    DateT = widgets::named(new DatePicker(this), "DateT");
    DateT->setMinimumWidth(110);
    // Marks the day off; it follows DateT through checkDayOff.
    CBox1 = widgets::named(new DayOffBox(this), "CBox1");

    DBGrid2 = widgets::named(new DBGrid(this), "DBGrid2");
    const auto left = Qt::AlignLeft | Qt::AlignVCenter;
    const auto centre = Qt::AlignCenter;
    // The flag list has one entry per column, in the same order; the prize column alone has false.
    DBGrid2->setGridColumns({
                                {QStringLiteral("fio"), QStringLiteral("Фамилия И.О."), 250, left},
                                {QStringLiteral("marka"), QStringLiteral("Марка изделия"), 260, left},
                                {QStringLiteral("vid"), QStringLiteral("Операция"), 155, left},
                                {QStringLiteral("nmn"), QStringLiteral("Вид"), 157, left},
                                {QStringLiteral("color"), QStringLiteral("Цвет"), 64, centre},
                                {QStringLiteral("time"), QStringLiteral("Часы"), 64, left},
                                {QStringLiteral("kol_vo"), QStringLiteral("Кол-во"), 57, left},
                                {QStringLiteral("brak"), QStringLiteral("Брак"), 49, left},
                                {QStringLiteral("summa"), QStringLiteral("Итого (р.)"), 78, left, numbers::moneyText},
                                {QStringLiteral("prize"), QStringLiteral("Премия (%)"), 64, left},
                                {QStringLiteral("ok"), QStringLiteral("OK"), 37, centre},
                                {QStringLiteral("vvod"), QStringLiteral("Заведен"), 72, centre},
                            },
                            {true, true, true, true, true, true, true, true, true, false, true, true});
    // The approval mark: green and bold when approved, red and bold otherwise.
    DBGrid2->setCellStyle([](const Dataset &d, int row, const QString &field, int role) -> QVariant {
        // Only the approval column gets a style; every other cell keeps the grid's default.
        if (field != QLatin1String("ok"))
            return {};
        if (role == Qt::FontRole) {
            QFont font(QStringLiteral("Tahoma"), 8);
            font.setBold(true);
            return font;
        }
        if (role == Qt::ForegroundRole)
            return isApproved(Dataset::displayText(d.valueAt(row, d.fieldIndex(field)))) ? Green : Red;
        return {};
    });
    // Shift 1's list until chooseShift sets the source for the chosen shift.
    DBGrid2->setDataSource(DataSource1);

    Button1 = widgets::makeButton(this, "Button1", QStringLiteral("Добавить"));
    Button2 = widgets::makeButton(this, "Button2", QStringLiteral("Изменить"));
    Button3 = widgets::makeButton(this, "Button3", QStringLiteral("Удалить"));
    Button8 = widgets::makeButton(this, "Button8", QStringLiteral("Обновить"));
    Button5 = widgets::makeButton(this, "Button5", QStringLiteral("Ср.сд./хоз. работы"));
    Button4 = widgets::makeButton(this, "Button4", QStringLiteral("Выход"));
    // No default button: Enter in the date field must not press one. Enter on
    // a focused button presses it (as Space does), by the filter below.
    for (QPushButton *b : {Button1, Button2, Button3, Button8, Button5, Button4}) {
        // Without auto-default a focused button does not take Enter itself; the filter installed
        // next turns Enter on it into a click.
        b->setAutoDefault(false);
        b->installEventFilter(this);
    }
    // The keyboard's way to each action, named in its tooltip.
    widgets::buttonShortcut(this, Button1, {Qt::Key_Insert}, QStringLiteral("Добавить запись (Insert)"));
    widgets::buttonShortcut(this, Button2, {Qt::Key_F2}, QStringLiteral("Изменить выбранную запись (Enter в списке, F2)"));
    widgets::buttonShortcut(this, Button8, {Qt::Key_F5}, QStringLiteral("Обновить список (F5)"));
    Button3->setToolTip(QStringLiteral("Удалить выбранную запись (Delete в списке)"));
    // Enter and Delete act on the list's record only from the list itself:
    // in the date field they are the field's own keys.
    DBGrid2->installEventFilter(this);

    // Who changed the selected record, when and how.
    DBGrid2->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Its handler is connected only in connectWindows, after the login.
    RecordHistory = widgets::named(new QAction(QStringLiteral("История изменений"), DBGrid2), "RecordHistory");
    DBGrid2->addAction(RecordHistory);

    // The add button's right-click menu holds "Копия", which opens the editor on a copy of the
    // selected record.
    PopupMenu1 = widgets::named(new QMenu(Button1), "PopupMenu1");
    N21 = widgets::named(PopupMenu1->addAction(QStringLiteral("Копия")), "N21");
    Button1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Button1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(Button1->mapToGlobal(pos)); });

    buildMenu();

    // Every 30000 ms (30 s) the build stamp is checked in the background. The timer is started
    // only in connectDatabase, once the connection is open.
    Timer1 = widgets::named(new QTimer(this), "Timer1");
    Timer1->setInterval(30000);
    connect(Timer1, &QTimer::timeout, this, [this] { CheckBuildStampInBackground(this); });

    auto *top = new QHBoxLayout;
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4})
        top->addWidget(r);
    top->addSpacing(24);
    top->addWidget(new QLabel(QStringLiteral("Дата:"), this));
    top->addWidget(DateT);
    top->addSpacing(12);
    top->addWidget(CBox1);
    top->addStretch(1);
    auto *bottom = new QHBoxLayout;
    for (QPushButton *b : {Button1, Button2, Button3, Button8})
        bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(Button5);
    bottom->addWidget(Button4);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addLayout(top);
    layout->addWidget(DBGrid2, 1);
    layout->addLayout(bottom);
    // 585 pixels of content plus the menu bar's own height, so the bar takes no room from the
    // grid.
    setFixedSize(1284, 585 + MainMenu1->sizeHint().height());

    // Runs before the toggled connections below exist, so checking the first button here calls
    // chooseShift only once, by hand.
    RadioButton1->setChecked(true);
    chooseShift(1);
    ShiftNo = 0; // set by the login
    const QRadioButton *buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    // Index shift - 1 maps buttons 1 to 4. Only the check that turns on reacts: switching shifts
    // toggles two buttons, and the one turning off is ignored.
    for (int shift = 1; shift <= 4; ++shift)
        connect(buttons[shift - 1], &QRadioButton::toggled, this, [this, shift](bool checked) {
            if (checked)
                chooseShift(shift);
        });
    connect(DateT, &DatePicker::dateAccepted, this, dialogs::handler(this, &TForm1::changeDate));
    // Each action works on the day the journal shows: a date still being
    // typed is applied first (the lists reloaded, "Выходной" set).
    connect(Button8, &QPushButton::clicked, this, DateT->onShownDate(this, &TForm1::reload));
    // A double click on a row flips its approval mark.
    connect(DBGrid2, &QAbstractItemView::doubleClicked, this, DateT->onShownDate(this, &TForm1::toggleApproval));
    connect(Button1, &QPushButton::clicked, this, DateT->onShownDate(this, &TForm1::addRecord));
    connect(Button2, &QPushButton::clicked, this, DateT->onShownDate(this, &TForm1::changeRecord));
    connect(N21, &QAction::triggered, this, DateT->onShownDate(this, &TForm1::copyRecord));
    connect(Button3, &QPushButton::clicked, this, DateT->onShownDate(this, &TForm1::deleteRecord));
    connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

// Builds the menu bar with every window item disabled; connectWindows enables and wires them after
// the login. Only Exit works from the start.
void TForm1::buildMenu()
{
    MainMenu1 = widgets::named(new QMenuBar(this), "MainMenu1");
    const auto menu = [this](QMenu *parent, const char *name, const QString &caption) {
        // A null parent makes a top-level menu. Its menu action is named after it with "_action",
        // so the menu and its action can be found apart.
        QMenu *m = parent ? parent->addMenu(caption) : MainMenu1->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name) + QStringLiteral("_action"));
        return m;
    };
    const auto item = [](QMenu *parent, const char *name, const QString &caption) {
        QAction *a = parent->addAction(caption);
        a->setObjectName(QLatin1String(name));
        // Each item comes alive with its window.
        a->setEnabled(false);
        return a;
    };
    N2 = menu(nullptr, "N2", QStringLiteral("Справочники"));
    N1 = item(N2, "N1", QStringLiteral("Рабочие"));
    N3 = item(N2, "N3", QStringLiteral("Изделия"));
    N4 = item(N2, "N4", QStringLiteral("Цены"));
    N6 = item(N2, "N6", QStringLiteral("Операции"));
    N8 = item(N2, "N8", QStringLiteral("Ном. группы"));
    N2->addSeparator();
    N26 = item(N2, "N26", QStringLiteral("Коды доступа…"));
    N11 = menu(nullptr, "N11", QStringLiteral("Табель"));
    N9 = item(N11, "N9", QStringLiteral("Табель сделка"));
    N13 = item(N11, "N13", QStringLiteral("Табель по сменам"));
    N14 = menu(N11, "N14", QStringLiteral("Табель хоз. работ"));
    N20 = item(N14, "N20", QStringLiteral("По людям"));
    N22 = item(N14, "N22", QStringLiteral("По номенклатуре"));
    N15 = menu(N11, "N15", QStringLiteral("Табель ср. сдельная"));
    N18 = item(N15, "N18", QStringLiteral("По людям"));
    N19 = item(N15, "N19", QStringLiteral("По номенклатуре"));
    N17 = item(N11, "N17", QStringLiteral("Общий табель"));
    N23 = item(N11, "N23", QStringLiteral("Общий табель ЗП"));
    N11->addSeparator();
    N24 = item(N11, "N24", QStringLiteral("История изменений…"));
    N25 = item(N11, "N25", QStringLiteral("Закрыть месяц…"));
    N7 = menu(nullptr, "N7", QStringLiteral("Отчеты"));
    N10 = item(N7, "N10", QStringLiteral("Сводные отчеты"));
    N5 = MainMenu1->addAction(QStringLiteral("Выход"));
    N5->setObjectName(QStringLiteral("N5"));
    connect(N5, &QAction::triggered, this, &QDialog::reject);
}

// Each item is enabled and connected to open its window through openWindow. Every call adds
// another connection, so a second call would open each window twice: it must run once.
void TForm1::connectWindows()
{
    const auto wire = [this](QAction *item, auto open) {
        item->setEnabled(true);
        connect(item, &QAction::triggered, this, [this, open] { openWindow(open); });
    };
    wire(N1, [] { Form5->manage(); });
    wire(N3, [] { Form3->manage(); });
    wire(N4, [] { Form4->manage(); });
    wire(N6, [] { Form8->manage(); });
    wire(N8, [] { Form26->manage(); });
    wire(N26, [] { FormAccessCodes->open(); });
    // A button, not a menu item, so it is wired directly; openHouseholdWorks goes through
    // openWindow itself.
    connect(Button5, &QPushButton::clicked, this, [this] { openHouseholdWorks(); });
    wire(N9, [] { Form27->openView(TForm27::Piecework); });
    wire(N10, [] { Form18->openForPreviousMonth(); });
    wire(N13, [this] { Form19->openFor(DateT->date()); });
    wire(N19, [] { Form31->openView(7778); });
    wire(N22, [] { Form31->openView(7777); });
    wire(N23, [] { Form30->openForToday(); });
    wire(N17, [] { Form27->openView(TForm27::General); });
    wire(N18, [] { Form27->openView(TForm27::AveragePiecework); });
    wire(N20, [] { Form27->openView(TForm27::HouseholdWorks); });
    wire(N24, [this] { FormHistory->openForWorkers(DateT->date()); });
    wire(N25, [] { FormCloseMonth->openForPreviousMonth(); });
    connect(RecordHistory, &QAction::triggered, this, DateT->onShownDate(this, &TForm1::showRecordHistory));
}

// The dataset of the shift chosen now, looked up from the data module by currentShift().
Dataset *TForm1::ShiftData() const
{
    return DataModule6->shiftList(currentShift());
}

// ShiftNo 2, 3 and 4 pick their own source; any other value, including 0 before the login, falls
// to shift 1's.
DataSource *TForm1::shiftSource() const
{
    switch (ShiftNo) {
    case 2: return DataSource2;
    case 3: return DataSource3;
    case 4: return DataSource4;
    default: return DataSource1;
    }
}

void TForm1::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows the program asked for run activate, not ones the window system sends, such as a
    // restore from minimised. A failure is reported by the guard instead of escaping the event.
    if (!event->spontaneous())
        dialogs::guarded([this] { activate(); }, this);
}

// In the grid, Enter clicks "Изменить" and Delete clicks "Удалить"; on a focused button, Enter
// clicks that button. A matched key is consumed even when its button is disabled, so it goes no
// further. Every other key passes on unchanged.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        QPushButton *button = nullptr;
        if (watched == DBGrid2)
            button = enter ? Button2 : key == Qt::Key_Delete ? Button3 : nullptr;
        else if (enter)
            button = qobject_cast<QPushButton *>(watched);
        if (button) {
            if (button->isEnabled())
                button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TForm1::openWindow(const std::function<void()> &open)
{
    // A date still being typed is committed before the window opens, so the window sees the day
    // the journal shows.
    dialogs::guarded([&] {
        DateT->commit();
        open();
    }, this);
    // A separate guard, so the journal resets even when opening failed: activate moves it back to
    // today and reloads all four lists.
    dialogs::guarded([this] { activate(); }, this);
}

void TForm1::reopenShiftLists()
{
    // All lists are closed before any is reopened, so each reopens with the new date parameter.
    for (int shift = 1; shift <= 4; ++shift)
        DataModule6->shiftList(shift)->close();
    for (int shift = 1; shift <= 4; ++shift) {
        Dataset *list = DataModule6->shiftList(shift);
        list->setParam(QStringLiteral("data"), DateT->date());
        list->open();
    }
}

void TForm1::checkDayOff(bool weekendOnly)
{
    // activate passes true and changeDate false; the box decides from the date what that means.
    CBox1->followDate(DateT->date(), weekendOnly);
}

// Back to today's date with every shift list unfiltered and reloaded; each list is closed before
// its filter is dropped.
void TForm1::activate()
{
    DateT->setDate(QDate::currentDate());
    checkDayOff(true);
    for (int shift = 1; shift <= 4; ++shift) {
        Dataset *list = DataModule6->shiftList(shift);
        list->close();
        list->setFiltered(false);
    }
    reopenShiftLists();
}

void TForm1::changeDate()
{
    {
        // Scoped so the wait cursor goes away before focus moves to the grid.
        widgets::WaitCursor wait;
        reopenShiftLists();
        checkDayOff(false);
    }
    DBGrid2->setFocus();
}

void TForm1::chooseShift(int shift)
{
    // The grid follows the shift's data source; the chosen button turns green and bold, and the
    // others lose their style.
    ShiftNo = shift;
    DBGrid2->setDataSource(shiftSource());
    QRadioButton *buttons[] = {RadioButton1, RadioButton2, RadioButton3, RadioButton4};
    for (int i = 0; i < 4; ++i) {
        const bool chosen = i + 1 == shift;
        buttons[i]->setStyleSheet(chosen ? QStringLiteral("color: rgb(0, 128, 0); font-weight: bold;") : QString());
        // Checking a button fires toggled, which calls chooseShift again. There the button is
        // already checked, so the recursion stops after one step.
        if (chosen && !buttons[i]->isChecked())
            buttons[i]->setChecked(true);
    }
}

// Reopens every list with the parameters it already has, unlike reopenShiftLists, which sets the
// date again. The date still being typed has been applied before this runs.
void TForm1::reload()
{
    widgets::WaitCursor wait;
    for (int shift = 1; shift <= 4; ++shift)
        DataModule6->shiftList(shift)->close();
    for (int shift = 1; shift <= 4; ++shift)
        DataModule6->shiftList(shift)->open();
}

void TForm1::toggleApproval()
{
    // The foreman may not approve, whatever code the plant gave the role.
    if (SignedInRole == Role::Foreman)
        return;
    Dataset *data = ShiftData();
    // An empty list has no record to mark.
    if (data->isEmpty())
        return;
    const QString mark = data->asString(QStringLiteral("ok"));
    // The flip: an approved mark becomes the not-approved mark, and any other mark becomes
    // approved.
    updtOK->setParam(QStringLiteral("ok"), isApproved(mark) ? QString::fromUtf16(marks::NotApproved)
                                                            : QString::fromUtf16(marks::Approved));
    updtOK->setParam(QStringLiteral("id"), data->asInt(QStringLiteral("id")));
    updtOK->execute();
    // The row number is kept across the reopen so the cursor lands on the same position. If rows
    // moved meanwhile, that can be another record.
    const int number = data->recNo();
    data->close();
    data->open();
    data->setRecNo(number);
}

void TForm1::addRecord()
{
    // A new record starts on the journal's day.
    Form11->DTimeP->setDate(DateT->date());
    // No worker and no operation yet, so no price: nothing of the record opened before.
    Form11->startNewRecord(false);
    Form11->person->close();
    showEditor();
}

void TForm1::changeRecord()
{
    Dataset *data = ShiftData();
    // Taken before the emptiness check and restored after the editor closes, because the editor's
    // return reloads the lists.
    const int number = data->recNo();
    if (data->isEmpty())
        return;
    Form11->setWindowTitle(QStringLiteral("Изменение данных о позиции (11)"));
    // A copy keeps its Copy mode; copyRecord sets it and resets it afterwards.
    if (Form11->Tag != TForm11::Copy)
        Form11->Tag = TForm11::Change;

    Form11->price = data->asFloat(QStringLiteral("cena"));
    Form11->Edit7->setText(trimmedNumber(Form11->price));
    // The sum is quantity times price, rounded to 4 places: 12 at 3.5 gives "42", and 1.23456
    // shows as "1,2346".
    Form11->Edit9->setText(trimmedNumber(data->asFloat(QStringLiteral("kol_vo")) * Form11->price));
    Form11->DTimeP->setDate(data->value(QStringLiteral("data")).toDate());
    Form11->Edit1->setText(data->asString(QStringLiteral("fio")).trimmed());
    Form11->Edit2->setText(data->asString(QStringLiteral("marka")).trimmed() + QStringLiteral("; ")
                           + data->asString(QStringLiteral("vid")).trimmed() + QStringLiteral("; ")
                           + ids::productKindName(data->asInt(QStringLiteral("naimen"))));
    Form11->Edit3->setText(data->asString(QStringLiteral("kol_vo")).trimmed());
    Form11->Edit4->setText(data->asString(QStringLiteral("brak")).trimmed());
    // The record the editor changes, whatever the journal's list does meanwhile.
    Form11->recordId = int(data->asInt(QStringLiteral("id")));
    Form11->workerId = int(data->asInt(QStringLiteral("w_id")));
    Form11->itemId = int(data->asInt(QStringLiteral("i_id")));
    Form11->operId = int(data->asInt(QStringLiteral("o_id")));
    Form11->Edit6->setText(QString::number(data->asInt(QStringLiteral("time"))));

    // The editor finds the record's operation through this filter.
    Dataset *oper = DataModule6->Oper;
    // Filtered on the record's operation id. The filter is dropped and the list closed after the
    // base price is read, so later users of Oper see the full list.
    oper->setFilter(QStringLiteral("id=") + QString::number(Form11->operId));
    oper->setFiltered(true);
    oper->open();
    // "Цена база": the price of the record's operation, as the price list has it.
    Form11->basePrice = oper->isEmpty() ? 0 : oper->asFloat(QStringLiteral("cena"));
    Form11->Edit8->setText(trimmedNumber(Form11->basePrice));
    oper->setFiltered(false);
    oper->close();

    // The colour field is open only for painting operations, those whose name holds "КРАСКА" in
    // any letter case; otherwise it is cleared and disabled.
    const bool painting = data->asString(QStringLiteral("vid")).toUpper().contains(QStringLiteral("КРАСКА"));
    Form11->Edit5->setEnabled(painting);
    Form11->Label6->setEnabled(painting);
    Form11->Edit5->setText(painting ? data->asString(QStringLiteral("color")) : QString());

    showEditor();
    // Puts the cursor back on the row number it had before, since closing the editor reloaded the
    // list.
    ShiftData()->setRecNo(number);
}

void TForm1::openHouseholdWorks()
{
    openWindow([this] {
        Form25->openOn(DateT->date());
        // Closes the form's fatigue dataset however the dialog ends, even by an exception.
        const auto close = qScopeGuard([] { Form25->fatigue->close(); });
        dialogs::exec(Form25);
    });
}

void TForm1::showRecordHistory()
{
    Dataset *data = ShiftData();
    if (data->isEmpty())
        return;
    const int id = int(data->asInt(QStringLiteral("id")));
    // The history window's caption: the record's id, the worker's trimmed name and the day as
    // dd.MM.yyyy.
    const QString what = QStringLiteral("запись %1, %2, %3").arg(id).arg(data->asString(QStringLiteral("fio")).trimmed(),
                                                                 data->value(QStringLiteral("data")).toDate().toString(QStringLiteral("dd.MM.yyyy")));
    openWindow([id, what] { FormHistory->openForRecord(id, what); });
}

void TForm1::showEditor()
{
    // Prepared before openWindow, so the date commit happens between preparing the editor and
    // showing it.
    Form11->prepareForShowing();
    openWindow([] { dialogs::exec(Form11); });
}

void TForm1::copyRecord()
{
    Form11->Tag = TForm11::Copy;
    // Back to no mode however the copy ends, so a later change is a change.
    const auto reset = qScopeGuard([] { Form11->Tag = TForm11::None; });
    // Fills the editor from the selected record as a change would; the Copy mode set above decides
    // how it is saved.
    changeRecord();
}

void TForm1::deleteRecord()
{
    Dataset *data = ShiftData();
    // An empty id means the list has no current record.
    if (data->asString(QStringLiteral("id")).isEmpty())
        return;
    const QString which = QStringLiteral("%1, %2, смена %3: %4, %5, %6 шт.")
                              .arg(data->asString(QStringLiteral("fio")).trimmed(),
                                   data->value(QStringLiteral("data")).toDate().toString(QStringLiteral("dd.MM.yyyy")),
                                   QString::number(currentShift()), data->asString(QStringLiteral("marka")).trimmed(),
                                   data->asString(QStringLiteral("vid")).trimmed(), data->asString(QStringLiteral("kol_vo")));
    // A declined delete still reloads the list, so it shows what other workstations wrote
    // meanwhile.
    if (!dialogs::confirmDeleteRow(which, this)) {
        data->close();
        data->open();
        return;
    }
    // The record goes together with its hours in the timesheet cell of its
    // own day.
    const QString id = data->asString(QStringLiteral("id"));
    // The id is the selected record's own text, so the statement takes exactly one record;
    // records::remove also recomputes that record's timesheet cell.
    records::remove(*DataModule6, QStringLiteral("delete from accounts_dep.smena where id=") + id);
    // Reloaded so the deleted record disappears from the list.
    data->close();
    data->open();
}
